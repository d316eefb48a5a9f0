# The tests' main: GoogleTest's, plus a check that fails skipped tests in CI.
add_library(tarvex_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/TestMain.cpp
  ${CMAKE_SOURCE_DIR}/tests/SkippedTestCheck.cpp)
target_link_libraries(tarvex_test_main PUBLIC GTest::gmock GTest::gtest tarvex_flags)

# tarvex_add_test(<name> SOURCES ... LIBRARIES ... [OPENGL])
# Natively every test case is its own CTest test. Under Wine one process per
# case would cost a second each, so the Windows executable is one CTest test.
# OPENGL: the tests load the system's OpenGL driver. Mesa's leaks at exit
# come from a library unloaded before the leak check, where no suppression
# can name them, so the sanitizer build checks those tests for everything
# but leaks.
function(tarvex_add_test name)
  cmake_parse_arguments(T "OPENGL" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBRARIES} tarvex_test_main tarvex_flags)
  if(TARVEX_WINDOWS)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  else()
    set(properties "")
    if(T_OPENGL AND TARVEX_ASAN)
      set(properties PROPERTIES ENVIRONMENT ASAN_OPTIONS=detect_leaks=0)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 ${properties})
  endif()
endfunction()

# tarvex_embed_fixture(<target> NAME <array name> FILE <file>)
# A fixture file from the source tree as the header <array name>.h in the
# target's fixture folder: `<array name>[]` holds its bytes and
# `<array name>_SIZE` their count.
function(tarvex_embed_fixture target)
  cmake_parse_arguments(P "" "NAME;FILE" "" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
  file(MAKE_DIRECTORY ${dir})
  set(input ${CMAKE_CURRENT_SOURCE_DIR}/${P_FILE})
  set(embed ${CMAKE_SOURCE_DIR}/cmake/EmbedBytes.cmake)
  add_custom_command(
    OUTPUT ${dir}/${P_NAME}.h
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${dir}/${P_NAME}.h -DNAME=${P_NAME} -P ${embed}
    DEPENDS ${input} ${embed}
    COMMENT "Embedding ${P_FILE}"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${P_NAME}.h)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
