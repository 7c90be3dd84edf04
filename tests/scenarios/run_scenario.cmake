# Runs one scenario with `phonesim run [-q] SCENARIO --trace TRACE` and checks what the
# scenario's header comments ask for:
#   # exit: N           the exit status (0 when not given)
#   # output: REGEX     matches what phonesim printed
#   # narration: REGEX  matches what phonesim printed, run with its narration (without -q)
#   # no output: REGEX  matches nothing phonesim printed
#   # trace: REGEX      matches a record of the trace
#   # no trace: REGEX   matches no record of the trace
# Usage: cmake -DPHONESIM=... -DSCENARIO=... -DTRACE=... -P run_scenario.cmake
file(STRINGS ${SCENARIO} _directives REGEX "^# (exit|output|narration|no output|trace|no trace): ")
set(_exit 0)
set(_problems "")
file(REMOVE ${TRACE})
set(_quiet -q)
if(_directives MATCHES "# narration: ")
  set(_quiet "")
endif()
execute_process(COMMAND ${PHONESIM} run ${_quiet} ${SCENARIO} --trace ${TRACE}
  RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
set(_printed "${_out}${_err}")
set(_trace "")
if(EXISTS ${TRACE})
  file(READ ${TRACE} _trace)
endif()

foreach(_line IN LISTS _directives)
  string(REGEX MATCH "^# (exit|output|narration|no output|trace|no trace): (.*)$" _ "${_line}")
  set(_what ${CMAKE_MATCH_1})
  set(_regex "${CMAKE_MATCH_2}")
  if(_what STREQUAL "exit")
    set(_exit ${_regex})
  elseif((_what STREQUAL "output" OR _what STREQUAL "narration") AND NOT _printed MATCHES "${_regex}")
    string(APPEND _problems "\n  output does not match: ${_regex}")
  elseif(_what STREQUAL "no output" AND _printed MATCHES "${_regex}")
    string(APPEND _problems "\n  output matches: ${_regex}")
  elseif(_what STREQUAL "trace" AND NOT _trace MATCHES "${_regex}")
    string(APPEND _problems "\n  no trace record matches: ${_regex}")
  elseif(_what STREQUAL "no trace" AND _trace MATCHES "${_regex}")
    string(APPEND _problems "\n  a trace record matches: ${_regex}")
  endif()
endforeach()
if(NOT _status STREQUAL _exit)
  string(APPEND _problems "\n  exit status ${_status}, expected ${_exit}")
endif()

if(_problems)
  message(FATAL_ERROR "${SCENARIO}:${_problems}\nphonesim printed:\n${_printed}")
endif()
