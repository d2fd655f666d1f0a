# The CD layer against a scripted drive below the multiplex interface.
file(GLOB test_cd_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/cd/*.cpp)
add_executable(test_cd ${test_cd_srcs})
target_link_libraries(test_cd PRIVATE kesp_cd GTest::gtest_main)
gtest_discover_tests(test_cd)
