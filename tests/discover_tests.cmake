# Lists the tests of one GoogleTest program (run after each build of it) and writes the ctest file
# that registers them: one entry per test, named Suite.Test (a parametrised case by its generated
# name, never by the bytes of its parameter), except for the suites in WHOLE_SUITES, which run as
# one entry each so that what their SetUpTestSuite prepares is made once. With EVERY_SUITE_WHOLE
# on, every suite is one entry: a sanitizer build spends most of a short test's time starting the
# program, and a suite's tests then share one start.
# Variables: EXE, OUT, LABEL, WORKING_DIRECTORY, WHOLE_SUITES (suite names separated by "|"),
# EVERY_SUITE_WHOLE (ON or OFF).
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

string(REPLACE "|" ";" WHOLE_SUITES "${WHOLE_SUITES}")
set(script "")
set(added_suites "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ][^ ]*)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    # "Instantiation/Suite" for a parametrised suite: the suite's own name is the last part.
    string(REGEX REPLACE ".*/" "" suite_name "${suite}")
  elseif(line MATCHES "^  ([^ ]+)")
    set(test "${CMAKE_MATCH_1}")
    if(EVERY_SUITE_WHOLE OR suite_name IN_LIST WHOLE_SUITES)
      if(suite IN_LIST added_suites)
        continue()
      endif()
      list(APPEND added_suites "${suite}")
      set(name "${suite}")
      set(filter "${suite}.*")
      set(properties "LABELS [==[${LABEL}]==]")
    else()
      set(name "${suite}.${test}")
      set(filter "${suite}.${test}")
      set(properties "LABELS [==[${LABEL}]==] SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
    endif()
    string(APPEND script
      "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY "
      "[==[${WORKING_DIRECTORY}]==] ${properties})\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")
