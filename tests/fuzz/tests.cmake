# The libFuzzer targets: the drive service's frame decoding and request
# handling (fuzz_drive), and what comes from files: CUE sheets (fuzz_cue),
# the sound files behind them (fuzz_audio_file) and kesp-replay scripts
# (fuzz_replay_script). With clang as the compiler each is an ordinary
# target; with any other compiler it is a custom target that builds it with
# clang++ by hand, so a gcc build is not affected.
# Run one: build/fuzz_cue -max_total_time=60; all of them: `make fuzz`.
# The verbs (control.cpp) reach every disc source and the title service, so
# the whole drive core, the title service and their libraries are in the
# drive targets; the file targets take the drive core.
file(GLOB fuzz_drive_core_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/drive/*.cpp)
# What the drive shares with the player, taken from its library so that a
# file added there is built here too.
get_target_property(fuzz_shared_srcs kesp_shared SOURCES)
list(APPEND fuzz_drive_core_srcs ${fuzz_shared_srcs})
set(fuzz_libs ${LIBCUE_LINK_LIBRARIES} ${SNDFILE_LINK_LIBRARIES} ${CDIO_LINK_LIBRARIES}
    ${DISCID_LINK_LIBRARIES} ${SAMPLERATE_LINK_LIBRARIES} ${CURL_LINK_LIBRARIES})
set(fuzz_includes)
foreach(d ${LIBCUE_INCLUDE_DIRS} ${SNDFILE_INCLUDE_DIRS} ${CDIO_INCLUDE_DIRS} ${DISCID_INCLUDE_DIRS}
        ${SAMPLERATE_INCLUDE_DIRS} ${CURL_INCLUDE_DIRS})
  list(APPEND fuzz_includes -I${d})
endforeach()
find_program(KESP_CLANGXX clang++)

# kesp_fuzz_target(NAME SOURCES...): the target, a test that builds it, and a
# test that runs it for 15 s from its seed corpus, tests/fuzz/corpus/NAME.
# New inputs go to a folder in the build tree, so the committed corpus is
# only read; an input that finds a fault is kept beside it. The leaks of
# third-party libraries are suppressed as in the sanitized suite.
function(kesp_fuzz_target name)
  set(srcs ${ARGN})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name} EXCLUDE_FROM_ALL ${srcs})
    target_link_libraries(${name} PRIVATE PkgConfig::LIBCUE PkgConfig::SNDFILE PkgConfig::CDIO PkgConfig::DISCID
                          PkgConfig::SAMPLERATE PkgConfig::CURL nlohmann_json::nlohmann_json Threads::Threads)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  elseif(KESP_CLANGXX)
    add_custom_target(${name}
      COMMAND ${KESP_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined
              -I${CMAKE_SOURCE_DIR} ${fuzz_includes} ${srcs} ${fuzz_libs} -pthread
              -o ${CMAKE_BINARY_DIR}/${name}
      COMMENT "Building the fuzz target ${name} with clang++"
      VERBATIM)
  else()
    return()
  endif()
  # The fuzz targets carry their own sanitizers and are built by clang by
  # hand; a sanitized build of the suite leaves them out (label no-sanitize).
  # One clang++ compiles a target's sources one after another, which takes
  # minutes on a loaded machine: the timeout only ends a hung build.
  add_test(NAME ${name}_build COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${name})
  set_tests_properties(${name}_build PROPERTIES FIXTURES_SETUP ${name}_built TIMEOUT 1800 LABELS no-sanitize)
  add_test(NAME ${name}_short_run
           COMMAND sh -c "mkdir -p fuzz-found/${name} && LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitize/lsan.supp:print_suppressions=0 exec ${CMAKE_BINARY_DIR}/${name} -max_total_time=15 -timeout=10 -close_fd_mask=2 -artifact_prefix=fuzz-found/${name}- fuzz-found/${name} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name}"
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name}_short_run PROPERTIES FIXTURES_REQUIRED ${name}_built TIMEOUT 300 LABELS no-sanitize)
endfunction()

kesp_fuzz_target(fuzz_drive
  ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_drive.cpp
  ${fuzz_drive_core_srcs}
  ${CMAKE_SOURCE_DIR}/drive/service/control.cpp
  ${CMAKE_SOURCE_DIR}/drive/service/titles.cpp
  ${CMAKE_SOURCE_DIR}/platform/wire/wire.cpp
  ${CMAKE_SOURCE_DIR}/platform/wire/wire_socket.cpp)
kesp_fuzz_target(fuzz_cue ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_cue.cpp ${fuzz_drive_core_srcs})
kesp_fuzz_target(fuzz_audio_file ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_audio_file.cpp ${fuzz_drive_core_srcs})
# The script names keys as the scripted keyboard does, on the platform's codes.
file(GLOB fuzz_platform_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp)
kesp_fuzz_target(fuzz_replay_script ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_replay_script.cpp
                 ${CMAKE_SOURCE_DIR}/tools/replay/script.cpp
                 ${CMAKE_SOURCE_DIR}/platform/script/scripted_keyboard.cpp ${fuzz_platform_srcs})
