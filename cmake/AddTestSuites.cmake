# Run by ctest before it runs anything (see skelvar_test): lists the tests of one GoogleTest
# program and adds one ctest test per test suite, run in one process with a filter. A
# process per suite rather than per case saves each case the sanitized program's start-up.
#
# A suite whose cases all skipped themselves (GTEST_SKIP: they need root, say) ends with
# status 77 (tests/GTestMain.cpp), which ctest shows as skipped; a suite with a passed case
# passes, its skips listed in its output, and one with a failure fails.
#
# In: SKELVAR_SUITE_PROGRAM, SKELVAR_SUITE_TIMEOUT, SKELVAR_SUITE_ENVIRONMENT.
set(skip_status 77)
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
                         ENVIRONMENT "${SKELVAR_SUITE_ENVIRONMENT};SKELVAR_ALL_SKIPPED_STATUS=${skip_status}"
                         SKIP_RETURN_CODE ${skip_status})
  endif()
endforeach()
