# The desktop around the programs: install, manuals, launcher and icons.
add_test(NAME desktop_manuals COMMAND bash ${CMAKE_SOURCE_DIR}/tests/desktop/manuals_test.sh ${CMAKE_SOURCE_DIR}/man)
add_test(NAME desktop_launcher_and_icons
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/desktop/desktop_test.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:kesp-icon>)
add_test(NAME desktop_install
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/desktop/install_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(desktop_install PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)  # only ends a hung run
