# tarvex_add_test(<name> SOURCES ... LIBRARIES ...)
# Natively every test case is its own CTest test. Under Wine one process per
# case would cost a second each, so the Windows executable is one CTest test.
function(tarvex_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBRARIES} GTest::gmock GTest::gtest_main tarvex_flags)
  if(TARVEX_WINDOWS)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
