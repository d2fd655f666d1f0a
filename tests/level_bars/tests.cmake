# The spectrum bars against a scripted drive below the multiplex interface.
file(GLOB level_bars_test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/level_bars/*_test.cpp)
add_executable(test_level_bars ${level_bars_test_srcs})
target_link_libraries(test_level_bars PRIVATE kesp_panel kesp_cd kesp_mouse kesp_script kesp_platform
  GTest::gtest_main)
gtest_discover_tests(test_level_bars DISCOVERY_TIMEOUT 30)
