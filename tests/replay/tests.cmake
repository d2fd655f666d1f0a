# The whole player on the scripted binding with the in-process drive, driven
# by replay scripts: the panel, its loops and the quit path.
file(GLOB replay_test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/replay/*.cpp)
add_executable(test_replay ${replay_test_srcs})
target_link_libraries(test_replay PRIVATE kesp_replay kesp_golden kesp_test_support GTest::gtest_main)
gtest_discover_tests(test_replay DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)

# The program's own command line and script errors.
add_test(NAME replay_command_line
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/replay/command_line.sh $<TARGET_FILE:kesp-replay>)
