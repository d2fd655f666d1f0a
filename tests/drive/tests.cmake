# The drive service: engine, wire, socket client and server, the mscdex program.
file(GLOB drive_test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/drive/*.cpp)
add_executable(test_drive ${drive_test_srcs})
target_link_libraries(test_drive PRIVATE kesp_drive_service kesp_cd kesp_socket_client kesp_test_support GTest::gtest_main Threads::Threads)
# mscdex whose --device PATH.cue is a drive on a BIN/CUE image, read through
# libcdio's image driver; the service is the same code. Built for the tests only.
add_executable(mscdex-image-drive ${CMAKE_SOURCE_DIR}/tests/drive/image_drive/mscdex_image_drive_main.cpp)
target_link_libraries(mscdex-image-drive PRIVATE kesp_drive_service)
add_dependencies(test_drive mscdex mscdex-image-drive kesp)
target_compile_definitions(test_drive PRIVATE KESP_MSCDEX_PATH="$<TARGET_FILE:mscdex>"
                           KESP_MSCDEX_IMAGE_DRIVE_PATH="$<TARGET_FILE:mscdex-image-drive>"
                           KESP_PROGRAM_PATH="$<TARGET_FILE:kesp>")
gtest_discover_tests(test_drive TEST_PREFIX "drive." DISCOVERY_TIMEOUT 30)

# The resident (detaching) service, run from a shell as a user would.
add_test(NAME drive_detach
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/drive/detach_test.sh $<TARGET_FILE:mscdex>)

# A WAVE output under a shell's file size limit.
add_test(NAME drive_file_limit
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/drive/file_limit_test.sh $<TARGET_FILE:mscdex>)

# The media controls on a private session bus (playerctl), beside the player
# and the verbs on the socket; and a service with no session bus at all, on
# the null output and on a sound device that is not there.
if(TARGET kesp)
  add_test(NAME drive_mpris
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/drive/mpris_test.sh $<TARGET_FILE:mscdex> $<TARGET_FILE:kesp>)
  # The timeouts here only end a hung run, a sanitized one on a loaded machine included.
  set_tests_properties(drive_mpris PROPERTIES TIMEOUT 600)
endif()

# The disc's titles: lookups on a stand-in web service on 127.0.0.1, the
# cache, and the titles on the desktop's media controls.
add_test(NAME drive_titles
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/drive/titles_test.sh $<TARGET_FILE:mscdex>
                 ${CMAKE_SOURCE_DIR}/tests/drive/web_service.py)
set_tests_properties(drive_titles PROPERTIES TIMEOUT 600)
