# kesp-draw: draws a list of surface operations and writes the result as PNG/PGM.
add_executable(kesp-draw ${CMAKE_SOURCE_DIR}/tools/kesp_draw_main.cpp)
target_link_libraries(kesp-draw PRIVATE kesp_panel kesp_script)
set_target_properties(kesp-draw PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
