# The reference-image helper that every test folder's program links.
add_library(kesp_golden STATIC ${CMAKE_SOURCE_DIR}/tests/golden/golden.cpp)
target_link_libraries(kesp_golden PUBLIC kesp_panel kesp_script GTest::gtest)
target_compile_definitions(kesp_golden PRIVATE KESP_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/golden")
