# The real window's benchmarks, run by bench/desktop.sh under its own Xvfb:
# start-up to the first frame beside a minimal SDL program (first-frame
# watches the window), and the cost of one present (present_bench). Not named
# bench_*, so that tools/run-bench.sh does not run them outside the X server.
find_package(X11)
if(X11_FOUND)
  add_executable(first-frame ${CMAKE_SOURCE_DIR}/bench/first_frame.cpp)
  target_link_libraries(first-frame PRIVATE kesp_script X11::X11)
  add_executable(minimal-window ${CMAKE_SOURCE_DIR}/bench/minimal_window.cpp)
  target_link_libraries(minimal-window PRIVATE kesp_sdl)
  add_executable(present_bench ${CMAKE_SOURCE_DIR}/bench/present_bench.cpp)
  target_link_libraries(present_bench PRIVATE kesp_controls kesp_drive_core kesp_script kesp_sdl benchmark::benchmark)
  set_target_properties(first-frame minimal-window present_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
