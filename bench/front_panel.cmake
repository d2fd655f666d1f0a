# bench_front_panel: the front panel's whole first drawing.
add_executable(bench_front_panel ${CMAKE_SOURCE_DIR}/bench/front_panel_bench.cpp)
target_link_libraries(bench_front_panel PRIVATE kesp_panel kesp_mouse kesp_script benchmark::benchmark)
set_target_properties(bench_front_panel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
set(KESP_BENCHMARKS ${KESP_BENCHMARKS} bench_front_panel CACHE INTERNAL "")
