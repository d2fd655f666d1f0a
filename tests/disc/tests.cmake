file(GLOB disc_test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/disc/*.cpp)
add_executable(test_disc ${disc_test_srcs})
target_link_libraries(test_disc PRIVATE kesp_drive_core kesp_test_support PkgConfig::SNDFILE nlohmann_json::nlohmann_json GTest::gtest_main)
gtest_discover_tests(test_disc DISCOVERY_TIMEOUT 30)
