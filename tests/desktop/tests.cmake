# The real kesp program in its window on a private Xvfb server, against a real
# mscdex service on a socket of its own: each test starts its own X server and
# service and ends them, also when it fails. Skipped when Xvfb, xdotool or
# ImageMagick's import is not installed.
find_package(X11)
if(TARGET kesp AND TARGET mscdex AND X11_FOUND)
  file(GLOB test_desktop_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/desktop/*.cpp)
  add_executable(test_desktop ${test_desktop_srcs})
  target_link_libraries(test_desktop PRIVATE kesp_replay kesp_script X11::X11 GTest::gtest_main)
  target_compile_definitions(test_desktop PRIVATE
    KESP_PROGRAM="$<TARGET_FILE:kesp>" KESP_MSCDEX="$<TARGET_FILE:mscdex>"
    KESP_DESKTOP_FAILURES="${CMAKE_BINARY_DIR}/tests/desktop-failures")
  add_dependencies(test_desktop kesp mscdex)
  gtest_discover_tests(test_desktop DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 90)
endif()
