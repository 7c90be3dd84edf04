# What core/phone_core.h brings into every front end: the firmware's vocabulary, never the JSON
# library, <filesystem> or <memory>, nor the kernel's machinery. Read from the compiler's include
# tree (-H).
# Usage: cmake -DCXX=g++ -DSOURCE_DIR=. -P core_header.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${CXX} -std=c++20 -H -E -I${SOURCE_DIR} -x c++ ${SOURCE_DIR}/core/phone_core.h
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE tree)
if(NOT status EQUAL 0 OR NOT tree MATCHES "firmware/profile\\.h")
  message(FATAL_ERROR "core/phone_core.h does not preprocess:\n${tree}")
endif()
set(faults "")
foreach(unwanted "nlohmann/" "/filesystem\n" "/memory\n" "firmware/kernel/" "firmware/services/")
  string(FIND "${tree}" "${unwanted}" at)
  if(NOT at EQUAL -1)
    string(REPLACE "\n" "" unwanted "${unwanted}")
    string(APPEND faults "  ${unwanted}\n")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "core/phone_core.h brings in what a front end must not get from it:\n${faults}"
                      "the include tree:\n${tree}")
endif()
