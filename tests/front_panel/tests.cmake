# The front panel's first drawing, the contact banner, the logo figures and
# the artwork lists, with a reference image of the whole panel.
file(GLOB front_panel_test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/front_panel/*_test.cpp)
add_executable(test_front_panel ${front_panel_test_srcs})
target_link_libraries(test_front_panel PRIVATE kesp_panel kesp_mouse kesp_script kesp_platform
  kesp_golden GTest::gtest_main)
gtest_discover_tests(test_front_panel DISCOVERY_TIMEOUT 30)

# The committed artwork is exactly what its generators make: the pictures and
# glyphs from Unifont (skipped where the unifont package is not installed),
# the logo strings from their outlines.
add_test(NAME artwork_data_is_generated
  COMMAND sh -c "test -r /usr/share/unifont/unifont.hex || exit 77; /usr/bin/python3 '${CMAKE_SOURCE_DIR}/tools/gen_artwork.py' | cmp - '${CMAKE_SOURCE_DIR}/panel/artwork_data.cpp'")
set_tests_properties(artwork_data_is_generated PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME logo_strings_are_generated
  COMMAND sh -c "test -x /usr/bin/python3 || exit 77; /usr/bin/python3 '${CMAKE_SOURCE_DIR}/tools/gen_logo.py' 2>/dev/null | cmp - '${CMAKE_SOURCE_DIR}/panel/logo_strings.cpp'")
set_tests_properties(logo_strings_are_generated PROPERTIES SKIP_RETURN_CODE 77)
