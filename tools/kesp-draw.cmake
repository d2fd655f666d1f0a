# kesp-draw: draws a list of surface operations and writes the result as PNG/PGM.
add_executable(kesp-draw ${CMAKE_SOURCE_DIR}/tools/kesp_draw_main.cpp)
target_link_libraries(kesp-draw PRIVATE kesp_panel kesp_script)
kesp_include_root(kesp-draw platform/script ${KESP_LAYER_PANEL})
set_target_properties(kesp-draw PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
