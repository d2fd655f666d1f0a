# The platform services: timer, tones, time, random numbers, keyboard, mouse
# driver, the SDL binding's input translation and the panel's raise socket;
# and of what both programs share, the device request and the control blocks
# the drive fills.
file(GLOB platform_test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/platform/*_test.cpp)
add_executable(test_platform ${platform_test_srcs})
target_link_libraries(test_platform PRIVATE kesp_script kesp_sdl kesp_platform kesp_shared kesp_socket_client
                      kesp_test_support GTest::gtest_main)
gtest_discover_tests(test_platform DISCOVERY_TIMEOUT 30
  PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")

# The click as the speaker binding really sounds it, measured from the PCM
# that SDL's disk audio driver writes.
add_executable(click_probe ${CMAKE_SOURCE_DIR}/tests/platform/click_probe_main.cpp)
target_link_libraries(click_probe PRIVATE kesp_sdl kesp_platform)
add_test(NAME platform_click_pcm
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/platform/click_pcm.sh $<TARGET_FILE:click_probe>)
