# The controls: buttons, keypad and knob drawings, the track display refresh
# and the command readers, on the scripted binding with the drive in process.
file(GLOB controls_test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/controls/*_test.cpp)
add_executable(test_controls ${controls_test_srcs})
target_link_libraries(test_controls PRIVATE kesp_controls kesp_drive_core kesp_script kesp_golden
  GTest::gtest_main)
gtest_discover_tests(test_controls DISCOVERY_TIMEOUT 30)
