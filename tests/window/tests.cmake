# The real window under a private Xvfb server: what the window shows is
# captured with ImageMagick's import and compared with the composed frame.
file(GLOB test_window_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/window/*.cpp)
add_executable(test_window ${test_window_srcs})
target_link_libraries(test_window PRIVATE kesp_sdl kesp_panel kesp_script GTest::gtest_main)
# The timeout only ends a hung run (each wait inside has a minute's deadline).
gtest_discover_tests(test_window PROPERTIES TIMEOUT 600)
