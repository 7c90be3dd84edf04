# What the front ends (phonesim/, and the benchmarks that run the phone) include of the phone:
# core/, and below it only the firmware's vocabulary and leaf libraries named here, never its
# parts, kernel or services.
# Usage: cmake -DSOURCE_DIR=. -P front_ends.cmake
cmake_minimum_required(VERSION 3.20)
set(allowed
  "^firmware/logic/"                 # the pure logic library: file names, formats, text units
  "^firmware/profile\\.h$"           # the phone profile
  "^firmware/monitor/trace_file\\.h$" # a trace written to a file
  "^emulator/cpu\\.h$"               # the engines' names, for --engine
  "^emulator/memory_map\\.h$"        # the guest memory's layout, for the debugger's memory map and firmware image
)
get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/phonesim/*.h ${SOURCE_DIR}/phonesim/*.cpp)
foreach(bench keyhooks noctavo lumora scenario web workloads soak)
  file(GLOB_RECURSE more RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/bench/${bench}/*.h ${SOURCE_DIR}/bench/${bench}/*.cpp)
  list(APPEND files ${more})
endforeach()
if(NOT files)
  message(FATAL_ERROR "no front-end sources under ${SOURCE_DIR}")
endif()
set(faults "")
foreach(file ${files})
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"(firmware|emulator)/")
  foreach(line ${includes})
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
    set(fine FALSE)
    foreach(pattern ${allowed})
      if(included MATCHES "${pattern}")
        set(fine TRUE)
      endif()
    endforeach()
    if(NOT fine)
      string(APPEND faults "  ${file} includes ${included}\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "front ends reach past core/ (docs/architecture.md, \"Which part may use which\"):\n${faults}")
endif()
