# kesp-replay: the player on the scripted binding with the in-process drive,
# whose engine's header holds the drive's state as its control blocks read it.
set(KESP_LAYER_REPLAY tools/replay platform/script drive platform/wire/control_blocks.h ${KESP_LAYER_APP})
add_library(kesp_replay STATIC ${CMAKE_SOURCE_DIR}/tools/replay/script.cpp
                               ${CMAKE_SOURCE_DIR}/tools/replay/runner.cpp)
target_link_libraries(kesp_replay PUBLIC kesp_app kesp_script kesp_drive_core)
kesp_include_root(kesp_replay ${KESP_LAYER_REPLAY})
add_executable(kesp-replay ${CMAKE_SOURCE_DIR}/tools/kesp_replay_main.cpp)
target_link_libraries(kesp-replay PRIVATE kesp_replay)
kesp_include_root(kesp-replay ${KESP_LAYER_REPLAY})
set_target_properties(kesp-replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
