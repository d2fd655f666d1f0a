# The command line, the text screens and the terminal renderer; the CD layer
# below them runs against the scripted drive of tests/cd.
file(GLOB test_app_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/app/*.cpp)
add_executable(test_app ${test_app_srcs})
target_link_libraries(test_app PRIVATE kesp_app kesp_script kesp_sdl kesp_socket_client GTest::gtest_main)
gtest_discover_tests(test_app)
