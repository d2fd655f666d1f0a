# bench_controls: one refresh of the track display with its spectrum frame,
# the drive's audio status read through the in-process engine.
add_executable(bench_controls ${CMAKE_SOURCE_DIR}/bench/controls_bench.cpp)
target_link_libraries(bench_controls PRIVATE kesp_controls kesp_drive_core kesp_script benchmark::benchmark)
set_target_properties(bench_controls PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
set(KESP_BENCHMARKS ${KESP_BENCHMARKS} bench_controls CACHE INTERNAL "")
