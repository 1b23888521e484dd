# Runs "Skelvar -test" and passes only when the program ends with exit status 0, its
# summary says OK, and it left the home it was given as it was: the self-tests run on a
# private home of their own, removed afterwards. FILTER, when given, selects the cases
# (SKELVAR_SELFTEST_FILTER). When every case it ran skipped itself (it needs rights the
# run lacks), the last line says "self-test summary SKIPPED" in place of OK; that line is
# written only after every check above has passed, so a failure never reads as a skip.
# Usage: cmake -DSKELVAR=<program> -DHOME_DIR=<folder> -DTMP_DIR=<folder> [-DFILTER=<cases>]
#              -P RunSelfTests.cmake
file(REMOVE_RECURSE "${HOME_DIR}" "${TMP_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}/.config" "${HOME_DIR}/.local/state/Skelvar" "${TMP_DIR}")
# The user's own preferences and log, which must stay as they are.
file(WRITE "${HOME_DIR}/.config/org.skelvar.Skelvar" "the user's preferences\n")
file(WRITE "${HOME_DIR}/.local/state/Skelvar/skelvar.log.txt" "the user's log\n")
set(ENV{HOME} "${HOME_DIR}")
set(ENV{XDG_CONFIG_HOME} "${HOME_DIR}/.config")
set(ENV{XDG_STATE_HOME} "${HOME_DIR}/.local/state")
set(ENV{XDG_CACHE_HOME} "${HOME_DIR}/.cache")
set(ENV{XDG_DATA_HOME} "${HOME_DIR}/.local/share")
set(ENV{TMPDIR} "${TMP_DIR}")
if(DEFINED FILTER)
  set(ENV{SKELVAR_SELFTEST_FILTER} "${FILTER}")
endif()

function(snapshot folder out)
  file(GLOB_RECURSE files LIST_DIRECTORIES true "${folder}/*")
  list(SORT files)
  set(lines "")
  foreach(f IN LISTS files)
    if(IS_DIRECTORY "${f}")
      list(APPEND lines "${f}/")
    else()
      file(SHA256 "${f}" hash)
      list(APPEND lines "${f} ${hash}")
    endif()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

snapshot("${HOME_DIR}" before)
execute_process(COMMAND "${SKELVAR}" -test
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(NOTICE "${err}${out}")
snapshot("${HOME_DIR}" after)
snapshot("${TMP_DIR}" leftovers)

if(NOT before STREQUAL after)
  message(FATAL_ERROR "the self-tests changed the home they were given:\nbefore: ${before}\nafter: ${after}")
endif()
if(NOT leftovers STREQUAL "")
  message(FATAL_ERROR "the self-tests left files in the temporary folder: ${leftovers}")
endif()
# The summary says "OK (N tests)" when every case passed, "OK (P tests passed, S skipped)"
# when some skipped themselves.
set(passed "")
set(skipped 0)
if(out MATCHES "\nOK \\(([0-9]+) tests\\)\n")
  set(passed ${CMAKE_MATCH_1})
elseif(out MATCHES "\nOK \\(([0-9]+) tests passed, ([0-9]+) skipped\\)\n")
  set(passed ${CMAKE_MATCH_1})
  set(skipped ${CMAKE_MATCH_2})
endif()
if(status EQUAL 0 AND NOT passed STREQUAL "")
  if(passed EQUAL 0 AND skipped GREATER 0)
    message(NOTICE "self-test summary SKIPPED (${skipped} tests, each skipped: see why above)")
  elseif(skipped GREATER 0)
    message(NOTICE "self-test summary OK (${passed} tests passed, ${skipped} skipped: see why above) with exit status 0")
  else()
    message(NOTICE "self-test summary OK (${passed} tests) with exit status 0")
  endif()
else()
  message(FATAL_ERROR "self-tests failed: exit status ${status}")
endif()
