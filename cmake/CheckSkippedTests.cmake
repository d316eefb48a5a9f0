# Runs the skip probe (one test case that always skips) outside and inside
# a CI run: a skip passes outside, and fails the run, visibly, inside.
# cmake -DPROBE=<probe executable> [-DEMULATOR=<runner>] -P CheckSkippedTests.cmake
cmake_policy(VERSION 3.25)

execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=CI ${EMULATOR} ${PROBE} --gtest_color=no
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "\\[  SKIPPED \\] SkipProbe\\.AlwaysSkips")
  message(FATAL_ERROR "Outside CI a skip should pass (exit code ${result}):\n${output}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env CI=true ${EMULATOR} ${PROBE} --gtest_color=no
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0 OR NOT output MATCHES "SkipProbe\\.AlwaysSkips was skipped in a CI run\\."
   OR NOT output MATCHES "\\[  FAILED  \\] SkipProbe\\.AlwaysSkips")
  message(FATAL_ERROR "In a CI run a skip should fail (exit code ${result}):\n${output}")
endif()
message(STATUS "A skipped test passes outside CI and fails a CI run.")
