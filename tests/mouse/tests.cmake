# Mouse access, pointer shapes and the hot areas of the panel.
file(GLOB mouse_test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/mouse/*_test.cpp)
add_executable(test_mouse ${mouse_test_srcs})
target_link_libraries(test_mouse PRIVATE kesp_mouse kesp_panel kesp_script kesp_platform
  GTest::gtest_main)
gtest_discover_tests(test_mouse DISCOVERY_TIMEOUT 30)
