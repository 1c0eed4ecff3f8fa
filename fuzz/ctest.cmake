# Registers the fuzzing tests of this folder in the main build's ctest: one
# fixture builds the targets with clang into <build>/fuzz, then each target
# runs for a bounded time over its committed corpus with ASan and UBSan.
set(fuzz_source ${CMAKE_CURRENT_LIST_DIR})
set(fuzz_binary ${CMAKE_BINARY_DIR}/fuzz)
set(fuzz_seconds 15)

add_test(NAME fuzz_build
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${fuzz_source} -DBINARY=${fuzz_binary} -P ${fuzz_source}/build_fuzzers.cmake)
set_tests_properties(fuzz_build PROPERTIES FIXTURES_SETUP fuzz_targets TIMEOUT 1200 LABELS "robustness;fuzz")

foreach(name dispatch_command app_config ai_config key_store base64 document_text history ai_answers)
  add_test(NAME fuzz_${name}
    COMMAND ${CMAKE_COMMAND} -DFUZZER=${fuzz_binary}/fuzz_${name} -DCORPUS=${fuzz_source}/corpus/${name}
            -DSCRATCH=${fuzz_binary}/run-${name} -DSECONDS=${fuzz_seconds} -P ${fuzz_source}/run_fuzzer.cmake)
  set_tests_properties(fuzz_${name} PROPERTIES FIXTURES_REQUIRED fuzz_targets TIMEOUT 300 LABELS "robustness;fuzz")
endforeach()
