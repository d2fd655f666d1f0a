# Mouse access, pointer shapes and the hot areas of the panel.
file(GLOB input_test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/input/*_test.cpp)
add_executable(test_input ${input_test_srcs})
target_link_libraries(test_input PRIVATE kesp_input kesp_panel kesp_input kesp_script kesp_platform
  GTest::gtest_main)
gtest_discover_tests(test_input DISCOVERY_TIMEOUT 30)
