# bench_panel: the surface's primitives at the sizes the panel uses them, and
# one present through the window binding.
add_executable(bench_panel ${CMAKE_SOURCE_DIR}/bench/panel_bench.cpp)
target_link_libraries(bench_panel PRIVATE kesp_panel kesp_sdl benchmark::benchmark)
set_target_properties(bench_panel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
set(KESP_BENCHMARKS ${KESP_BENCHMARKS} bench_panel CACHE INTERNAL "")
