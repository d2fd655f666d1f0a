# kesp-request: one device request (play, stop, resume) to the drive service
# at $KESP_MSCDEX_SOCKET, sent by the player's own CD transport and socket
# client; the bench scripts set the service going with it. A tool of the
# benchmarks, not one of them: tools/run-bench.sh runs bench_* only.
add_executable(kesp-request ${CMAKE_SOURCE_DIR}/bench/kesp_request.cpp)
target_link_libraries(kesp-request PRIVATE kesp_cd kesp_socket_client)
set_target_properties(kesp-request PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
