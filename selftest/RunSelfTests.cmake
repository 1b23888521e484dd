# Runs "Skelvar -test" and passes only when the program ends with exit status 0 and its
# summary says OK. Usage: cmake -DSKELVAR=<program> -P RunSelfTests.cmake
execute_process(COMMAND "${SKELVAR}" -test
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(NOTICE "${err}${out}")
if(status EQUAL 0 AND out MATCHES "\nOK \\(([0-9]+) tests\\)\n")
  message(NOTICE "self-test summary OK (${CMAKE_MATCH_1} tests) with exit status 0")
else()
  message(FATAL_ERROR "self-tests failed: exit status ${status}")
endif()
