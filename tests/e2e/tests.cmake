# End to end: the kesp program against a real mscdex service on a socket of
# its own (the script starts the service and ends it, also on failure).
if(TARGET kesp AND TARGET mscdex)
  add_test(NAME e2e_kesp_cli
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/kesp_cli.sh $<TARGET_FILE:kesp> $<TARGET_FILE:mscdex>)
  set_tests_properties(e2e_kesp_cli PROPERTIES TIMEOUT 60)
endif()
