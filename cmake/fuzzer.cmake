# A libFuzzer harness NAME_fuzzer.cpp of the calling folder, with its seed corpus under
# corpus/NAME. The `fuzz` preset builds the libraries with -fsanitize=fuzzer-no-link,address,undefined
# so that the fuzzer sees their coverage; only the harnesses link the fuzzer itself.
#
# Every harness runs as a test over its seed corpus and then a bounded number of new inputs from
# a fixed seed; `runs` keeps each test to about 10 to 20 seconds on two cores. The libraries after
# `runs` are linked to the harness. The target `fuzzers` builds every harness and only what they
# link, which is what the `fuzz` preset builds.
function(mosa_add_fuzzer name runs)
  add_executable(${name}_fuzzer ${name}_fuzzer.cpp)
  target_link_libraries(${name}_fuzzer PRIVATE ${ARGN})
  target_include_directories(${name}_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/mosa-profile/fuzz)
  target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  mosa_enable_warnings(${name}_fuzzer)
  set_property(GLOBAL APPEND PROPERTY mosa_fuzzers ${name}_fuzzer)
  add_test(
    NAME fuzz.${name}
    COMMAND
      ${CMAKE_COMMAND} -D "FUZZER=$<TARGET_FILE:${name}_fuzzer>"
      -D "CORPUS=${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}"
      -D "WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/runs/${name}" -D "RUNS=${runs}" -P
      "${PROJECT_SOURCE_DIR}/cmake/run_fuzzer.cmake")
endfunction()
