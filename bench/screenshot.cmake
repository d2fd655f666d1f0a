# bench_screenshot: the surface written as an image file, RGB against indexed.
add_executable(bench_screenshot ${CMAKE_SOURCE_DIR}/bench/screenshot_bench.cpp)
target_link_libraries(bench_screenshot PRIVATE kesp_panel kesp_script benchmark::benchmark)
set_target_properties(bench_screenshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
set(KESP_BENCHMARKS ${KESP_BENCHMARKS} bench_screenshot CACHE INTERNAL "")
