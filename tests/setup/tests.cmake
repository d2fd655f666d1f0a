# Set-up on a fresh machine: the programs-only build of `make run` configures
# without the test packages, and tools/install-deps.sh calls apt as it should.
add_test(NAME run_build_without_test_packages
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/setup/run_build_without_test_packages.sh
                 ${CMAKE_SOURCE_DIR})
# Skipped (77) where no private mount namespace can be made.
set_tests_properties(run_build_without_test_packages PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
add_test(NAME install_deps
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/setup/install_deps_test.sh
                 ${CMAKE_SOURCE_DIR}/tools/install-deps.sh)
