# kesp-replay: the player on the scripted binding with the in-process drive.
add_library(kesp_replay STATIC ${CMAKE_SOURCE_DIR}/tools/replay/script.cpp
                               ${CMAKE_SOURCE_DIR}/tools/replay/runner.cpp)
target_link_libraries(kesp_replay PUBLIC kesp_app kesp_script kesp_drive_core)
add_executable(kesp-replay ${CMAKE_SOURCE_DIR}/tools/kesp_replay_main.cpp)
target_link_libraries(kesp-replay PRIVATE kesp_replay)
set_target_properties(kesp-replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
