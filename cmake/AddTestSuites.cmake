# Run by ctest before it runs anything (see skelvar_test): lists the tests of one GoogleTest
# program and adds one ctest test per test suite, run in one process with a filter. A
# process per suite rather than per case saves each case the sanitized program's start-up.
#
# In: SKELVAR_SUITE_PROGRAM, SKELVAR_SUITE_TIMEOUT, SKELVAR_SUITE_ENVIRONMENT.
if(NOT EXISTS "${SKELVAR_SUITE_PROGRAM}")
  add_test("${SKELVAR_SUITE_PROGRAM}_NOT_BUILT" "${SKELVAR_SUITE_PROGRAM}_NOT_BUILT")
  return()
endif()
execute_process(COMMAND "${SKELVAR_SUITE_PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  # A program that cannot list its tests shows up as one failing test.
  add_test("${SKELVAR_SUITE_PROGRAM}_CANNOT_LIST" "${SKELVAR_SUITE_PROGRAM}" --gtest_list_tests)
  return()
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines end in '.', optionally followed by a "# TypeParam = ..." comment;
  # case lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    add_test("${suite}" "${SKELVAR_SUITE_PROGRAM}" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite}" PROPERTIES TIMEOUT ${SKELVAR_SUITE_TIMEOUT}
                         ENVIRONMENT "${SKELVAR_SUITE_ENVIRONMENT}")
  endif()
endforeach()
