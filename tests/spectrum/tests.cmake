# The spectrum bars against a scripted drive below the multiplex interface.
file(GLOB spectrum_test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/spectrum/*_test.cpp)
add_executable(test_spectrum ${spectrum_test_srcs})
target_link_libraries(test_spectrum PRIVATE kesp_panel kesp_cd kesp_mouse kesp_script kesp_platform
  GTest::gtest_main)
gtest_discover_tests(test_spectrum DISCOVERY_TIMEOUT 30)
