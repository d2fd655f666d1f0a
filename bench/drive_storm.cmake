# bench_drive_storm: the mscdex program under load: requests per second and
# p99 latency for 50 and 200 clients, status latency during a reconnect storm
# and during loads, the stop signal during a storm, and resident memory over
# 3,000 failed loads. Prints its figures and fails when a goal is missed.
add_executable(bench_drive_storm ${CMAKE_SOURCE_DIR}/bench/drive_storm.cpp)
target_link_libraries(bench_drive_storm PRIVATE kesp_socket_client kesp_wire kesp_shared kesp_test_support Threads::Threads)
add_dependencies(bench_drive_storm mscdex)
target_compile_definitions(bench_drive_storm PRIVATE KESP_MSCDEX_PATH="$<TARGET_FILE:mscdex>")
set_target_properties(bench_drive_storm PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
set(KESP_BENCHMARKS "${KESP_BENCHMARKS};bench_drive_storm" CACHE INTERNAL "")
