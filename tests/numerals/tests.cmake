# The numerals, the clock update and the bar grid, checked pixel by pixel.
file(GLOB numerals_test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/numerals/*_test.cpp)
add_executable(test_numerals ${numerals_test_srcs})
target_link_libraries(test_numerals PRIVATE kesp_panel kesp_mouse kesp_script
  kesp_platform GTest::gtest_main)
gtest_discover_tests(test_numerals DISCOVERY_TIMEOUT 30)

# kesp-draw's numeral and clock operations.
add_test(NAME numerals_kesp_draw_ops
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/numerals/kesp_draw_ops.sh $<TARGET_FILE:kesp-draw>)
