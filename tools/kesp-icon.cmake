# kesp-icon: the launcher's icon from the panel's drawing strings (desktop/icons
# holds its committed output).
add_executable(kesp-icon ${CMAKE_SOURCE_DIR}/tools/kesp_icon_main.cpp)
target_link_libraries(kesp-icon PRIVATE kesp_panel kesp_script)
kesp_include_root(kesp-icon platform/script ${KESP_LAYER_PANEL})
set_target_properties(kesp-icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
