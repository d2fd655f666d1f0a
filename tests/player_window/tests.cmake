# The real kesp program in its window on a private Xvfb server, against a real
# mscdex service on a socket of its own: each test starts its own X server and
# service and ends them, also when it fails. Skipped when Xvfb, xdotool or
# ImageMagick's import is not installed.
find_package(X11)
if(TARGET kesp AND TARGET mscdex AND X11_FOUND)
  file(GLOB test_player_window_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/player_window/*.cpp)
  add_executable(test_player_window ${test_player_window_srcs})
  target_link_libraries(test_player_window PRIVATE kesp_replay kesp_script kesp_test_support X11::X11 GTest::gtest_main)
  target_compile_definitions(test_player_window PRIVATE
    KESP_PROGRAM="$<TARGET_FILE:kesp>" KESP_MSCDEX="$<TARGET_FILE:mscdex>"
    KESP_LAUNCHER="${CMAKE_SOURCE_DIR}/desktop/kesp-launch"
    KESP_DESKTOP_FAILURES="${CMAKE_BINARY_DIR}/tests/desktop-failures")
  add_dependencies(test_player_window kesp mscdex)
  # The timeout only ends a hung run: each wait inside has a minute's deadline.
  gtest_discover_tests(test_player_window DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 600)
endif()

# Started from a terminal and ended with SIGTERM: the quit path, not a bare
# end. Needs Xvfb, xdotool and Python for the pseudo-terminal.
if(TARGET kesp AND TARGET mscdex)
  add_test(NAME player_window_terminal_signal
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/player_window/terminal_signal.sh
                   $<TARGET_FILE:kesp> $<TARGET_FILE:mscdex>)
  set_tests_properties(player_window_terminal_signal PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
endif()
