add_executable(bench_disc ${CMAKE_SOURCE_DIR}/bench/disc_bench.cpp)
target_link_libraries(bench_disc PRIVATE kesp_drive_core kesp_test_support PkgConfig::SNDFILE benchmark::benchmark)
set_target_properties(bench_disc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
set(KESP_BENCHMARKS ${KESP_BENCHMARKS} bench_disc CACHE INTERNAL "")
