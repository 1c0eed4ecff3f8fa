# Configures and builds the fuzz targets with clang: run by the ctest fixture
# fuzz_build as  cmake -DSOURCE=<fuzz folder> -DBINARY=<build folder> -P build_fuzzers.cmake
# A missing clang is an error, never a reason to skip the fuzzing.
find_program(clangxx NAMES clang++-14 clang++)
find_program(clangc NAMES clang-14 clang)
if(NOT clangxx OR NOT clangc)
  message(FATAL_ERROR "clang is not installed: the fuzz targets cannot be built "
                      "(scripts/apt-packages.txt lists clang and libclang-rt-dev)")
endif()

cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY}
          -DCMAKE_CXX_COMPILER=${clangxx} -DCMAKE_C_COMPILER=${clangc} -DCMAKE_BUILD_TYPE=
          -DJOTTIQUE_FUZZ_UNITY=ON
  RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring the fuzz targets failed")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BINARY} -j ${cores}
  RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(WARNING "building with merged sources failed; trying again with separate sources")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -DJOTTIQUE_FUZZ_UNITY=OFF
                  RESULT_VARIABLE configured)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} -j ${cores} RESULT_VARIABLE built)
  if(NOT configured EQUAL 0 OR NOT built EQUAL 0)
    message(FATAL_ERROR "building the fuzz targets failed")
  endif()
endif()
