# bench_drive: device request round trips over the service's socket against a
# bare Unix socket ping-pong, and the CD layer's CdInit on a 21-track disc.
add_executable(bench_drive ${CMAKE_SOURCE_DIR}/bench/drive_bench.cpp)
target_link_libraries(bench_drive PRIVATE kesp_drive_service kesp_cd kesp_socket_client kesp_test_support benchmark::benchmark
                      Threads::Threads)
set_target_properties(bench_drive PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
set(KESP_BENCHMARKS "${KESP_BENCHMARKS};bench_drive" CACHE INTERNAL "")
