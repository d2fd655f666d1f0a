# bench_read_ahead: gaps in ten minutes of a stalling scripted drive, the
# read-ahead's memory, and how soon a seek has its first frame.
add_executable(bench_read_ahead ${CMAKE_SOURCE_DIR}/bench/read_ahead_bench.cpp)
target_link_libraries(bench_read_ahead PRIVATE kesp_drive_core Threads::Threads)
set_target_properties(bench_read_ahead PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
set(KESP_BENCHMARKS "${KESP_BENCHMARKS};bench_read_ahead" CACHE INTERNAL "")
