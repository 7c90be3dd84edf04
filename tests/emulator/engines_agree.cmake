# Plays every scenario on both CPU engines and checks that they agree byte for byte: the whole
# trace, the exit status and what phonesim printed. The reference engine is there to prove the
# JIT right, so any difference fails (docs/architecture.md lists the known ones, none of which a
# scenario reaches).
# Usage: cmake -DPHONESIM=... -DOUT=folder -DSCENARIOS="a.scn;b.scn" -P engines_agree.cmake
set(_problems "")
foreach(scenario IN LISTS SCENARIOS)
  get_filename_component(_name ${scenario} NAME_WE)
  get_filename_component(_area ${scenario} DIRECTORY)
  get_filename_component(_area ${_area} NAME)
  foreach(engine dynarmic unicorn)
    set(_trace ${OUT}/${_area}_${_name}.${engine}.jsonl)
    file(REMOVE ${_trace})
    execute_process(COMMAND ${PHONESIM} run -q ${scenario} --engine ${engine} --trace ${_trace}
      RESULT_VARIABLE _status_${engine} OUTPUT_VARIABLE _out_${engine} ERROR_VARIABLE _err_${engine})
    set(_trace_${engine} "")
    if(EXISTS ${_trace})
      file(READ ${_trace} _trace_${engine})
    endif()
  endforeach()
  if(NOT _trace_dynarmic STREQUAL _trace_unicorn)
    string(APPEND _problems "\n  ${_area}/${_name}: the traces differ (${OUT}/${_area}_${_name}.*.jsonl)")
  endif()
  if(NOT _status_dynarmic STREQUAL _status_unicorn)
    string(APPEND _problems "\n  ${_area}/${_name}: exit ${_status_dynarmic} on dynarmic, ${_status_unicorn} on unicorn")
  endif()
  if(NOT "${_out_dynarmic}${_err_dynarmic}" STREQUAL "${_out_unicorn}${_err_unicorn}")
    string(APPEND _problems "\n  ${_area}/${_name}: printed differently:\n${_out_dynarmic}${_err_dynarmic}\n  against\n${_out_unicorn}${_err_unicorn}")
  endif()
endforeach()
if(_problems)
  message(FATAL_ERROR "the engines disagree:${_problems}")
endif()
