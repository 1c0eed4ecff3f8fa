# One bounded fuzzing run over a committed corpus, as a test:
#   cmake -DFUZZER=<binary> -DCORPUS=<committed corpus> -DSCRATCH=<folder> -DSECONDS=<n> -P run_fuzzer.cmake
# New inputs and crash reproducers go to SCRATCH, never into the source tree.
# Any crash, sanitizer report or violated property fails the test.
if(NOT EXISTS ${FUZZER})
  message(FATAL_ERROR "fuzz target ${FUZZER} was not built (see the test fuzz_build)")
endif()
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/corpus ${SCRATCH}/tmp)
set(ENV{TMPDIR} ${SCRATCH}/tmp)
execute_process(
  COMMAND ${FUZZER} ${SCRATCH}/corpus ${CORPUS}
          -seed=1 -max_total_time=${SECONDS} -timeout=20 -rss_limit_mb=2048
          -artifact_prefix=${SCRATCH}/ -print_final_stats=1
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(GLOB artifacts ${SCRATCH}/crash-* ${SCRATCH}/leak-* ${SCRATCH}/timeout-* ${SCRATCH}/oom-*)
  message(FATAL_ERROR "fuzzing failed (exit ${result}); reproducer: ${artifacts}\n"
                      "Rerun it with: ${FUZZER} <reproducer>")
endif()
file(REMOVE_RECURSE ${SCRATCH})
