# The libFuzzer target for the drive service's frame decoding and request
# handling. With clang as the compiler it is an ordinary target; with any
# other compiler `fuzz_drive` is a custom target that builds it with clang++
# by hand, so a gcc build is not affected. Run: build/fuzz_drive -max_total_time=60
# The verbs (control.cpp) reach every disc source and the title service, so
# the whole drive core, the title service and their libraries are in.
file(GLOB fuzz_drive_core_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/drive/*.cpp)
set(fuzz_drive_srcs
    ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_drive.cpp
    ${fuzz_drive_core_srcs}
    ${CMAKE_SOURCE_DIR}/drive/service/control.cpp
    ${CMAKE_SOURCE_DIR}/platform/device_request.cpp
    ${CMAKE_SOURCE_DIR}/platform/red_book.cpp
    ${CMAKE_SOURCE_DIR}/platform/child_pipe.cpp
    ${CMAKE_SOURCE_DIR}/platform/printable_text.cpp
    ${CMAKE_SOURCE_DIR}/drive/service/titles.cpp
    ${CMAKE_SOURCE_DIR}/platform/wire/wire.cpp
    ${CMAKE_SOURCE_DIR}/platform/wire/wire_socket.cpp
    ${CMAKE_SOURCE_DIR}/platform/wire/drive_page.cpp)
set(fuzz_drive_libs ${LIBCUE_LINK_LIBRARIES} ${SNDFILE_LINK_LIBRARIES} ${CDIO_LINK_LIBRARIES}
    ${DISCID_LINK_LIBRARIES} ${SAMPLERATE_LINK_LIBRARIES} ${CURL_LINK_LIBRARIES})
set(fuzz_drive_includes)
foreach(d ${LIBCUE_INCLUDE_DIRS} ${SNDFILE_INCLUDE_DIRS} ${CDIO_INCLUDE_DIRS} ${DISCID_INCLUDE_DIRS} ${SAMPLERATE_INCLUDE_DIRS}
        ${CURL_INCLUDE_DIRS})
  list(APPEND fuzz_drive_includes -I${d})
endforeach()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_drive EXCLUDE_FROM_ALL ${fuzz_drive_srcs})
  target_link_libraries(fuzz_drive PRIVATE PkgConfig::LIBCUE PkgConfig::SNDFILE PkgConfig::CDIO
                        PkgConfig::DISCID PkgConfig::SAMPLERATE PkgConfig::CURL nlohmann_json::nlohmann_json Threads::Threads)
  target_compile_options(fuzz_drive PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_drive PRIVATE -fsanitize=fuzzer,address,undefined)
  set_target_properties(fuzz_drive PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
else()
  find_program(KESP_CLANGXX clang++)
  if(KESP_CLANGXX)
    add_custom_target(fuzz_drive
      COMMAND ${KESP_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined
              -I${CMAKE_SOURCE_DIR} ${fuzz_drive_includes} ${fuzz_drive_srcs} ${fuzz_drive_libs} -pthread
              -o ${CMAKE_BINARY_DIR}/fuzz_drive
      COMMENT "Building the drive fuzz target with clang++"
      VERBATIM)
  endif()
endif()

# With clang at hand, the suite builds the target and runs it for a short
# while from the seed corpus. New inputs go to a folder in the build tree, so
# the committed corpus is only read.
if(TARGET fuzz_drive)
  add_test(NAME fuzz_drive_build
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target fuzz_drive)
  set_tests_properties(fuzz_drive_build PROPERTIES FIXTURES_SETUP fuzz_drive_built)
  add_test(NAME fuzz_drive_short_run
           COMMAND sh -c "mkdir -p fuzz-found && exec ${CMAKE_BINARY_DIR}/fuzz_drive -max_total_time=15 -timeout=5 fuzz-found ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus"
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(fuzz_drive_short_run PROPERTIES FIXTURES_REQUIRED fuzz_drive_built TIMEOUT 120)
endif()
