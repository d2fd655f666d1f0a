# The surface, its primitives, the drawing strings and the golden images of
# composite drawings (tests/golden/).
file(GLOB test_panel_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/panel/*.cpp)
add_executable(test_panel ${test_panel_srcs})
target_link_libraries(test_panel PRIVATE kesp_panel kesp_script kesp_golden GTest::gtest_main)
gtest_discover_tests(test_panel)
add_test(NAME kesp_draw COMMAND bash ${CMAKE_SOURCE_DIR}/tests/panel/kesp_draw_test.sh $<TARGET_FILE:kesp-draw>)
# The committed glyph table is exactly what the generator makes from Unifont
# (skipped where the unifont package is not installed).
add_test(NAME font8x16_is_generated
  COMMAND sh -c "test -r /usr/share/unifont/unifont.hex || exit 77; /usr/bin/python3 '${CMAKE_SOURCE_DIR}/tools/gen_font8x16.py' | cmp - '${CMAKE_SOURCE_DIR}/panel/font8x16.cpp'")
set_tests_properties(font8x16_is_generated PROPERTIES SKIP_RETURN_CODE 77)
