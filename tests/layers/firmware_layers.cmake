# The firmware's include layers, checked on its #include lines. Every file belongs to one unit
# (the first pattern below that matches its path under firmware/), every unit to one layer. A
# file may include files of its own unit and of units in lower layers; an include of another unit
# in the same or a higher layer fails, so no include cycle between units can form. A unit is a
# folder, except that the top level holds both the vocabulary every part may use and the
# composition root (the phone, unloading, the saved phone), which composes them all. Besides
# firmware/, a file includes only what lies below the firmware (emulator/, runtime/), each by its
# path from the source root.
# Usage: cmake -DSOURCE_DIR=. -P firmware_layers.cmake
cmake_minimum_required(VERSION 3.20)
set(layers
  # layer unit        path pattern (a regular expression on the path under firmware/)
  "10 root       ^(phone|unload|saved_[a-z]+)\\."  # the composition root
  "1  vocabulary ^[^/]+$"                      # profile, constants, host cost, function_ref
  "1  logic      ^logic/"
  "1  display    ^display/"
  "2  kernel     ^kernel/"                    # scheduler, heap, modules, the kernel's interfaces
  "3  monitor    ^monitor/"
  "4  devices    ^devices/"
  "5  resources  ^resources/"
  "6  input      ^input/"
  "7  gui        ^gui/"
  "8  apps       ^apps/"
  "10 root       ^services/"                  # the service calls and the services, which see the phone
)

set(unit_names "")
foreach(entry ${layers})
  string(REGEX MATCH "^([0-9]+) +([a-z]+) +(.+)$" _ "${entry}")
  list(APPEND unit_names ${CMAKE_MATCH_2})
  list(APPEND unit_layers ${CMAKE_MATCH_1})
  list(APPEND unit_patterns "${CMAKE_MATCH_3}")
endforeach()

function(unit_of path out_unit out_layer)
  set(i 0)
  foreach(pattern ${unit_patterns})
    if(path MATCHES "${pattern}")
      list(GET unit_names ${i} unit)
      list(GET unit_layers ${i} layer)
      set(${out_unit} ${unit} PARENT_SCOPE)
      set(${out_layer} ${layer} PARENT_SCOPE)
      return()
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
  message(FATAL_ERROR "firmware/${path} belongs to no unit: give its folder a line in ${CMAKE_CURRENT_LIST_FILE}")
endfunction()

get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)
set(faults "")
set(used "")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/firmware ${SOURCE_DIR}/firmware/*.h ${SOURCE_DIR}/firmware/*.cpp
     ${SOURCE_DIR}/firmware/*.def)
if(NOT files)
  message(FATAL_ERROR "no firmware sources under ${SOURCE_DIR}/firmware")
endif()
foreach(file ${files})
  unit_of(${file} unit layer)
  file(STRINGS ${SOURCE_DIR}/firmware/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
    # Below the firmware: the emulator and the runtime's lists. Above it: nothing may be included.
    if(included MATCHES "^(emulator|runtime)/")
      continue()
    elseif(NOT included MATCHES "^firmware/")
      string(APPEND faults "  firmware/${file} includes \"${included}\": only firmware/, emulator/ and runtime/ paths may be\n")
      continue()
    endif()
    string(REGEX REPLACE "^firmware/" "" included "${included}")
    unit_of(${included} other other_layer)
    if(other STREQUAL unit OR other_layer LESS layer)
      continue()
    endif()
    if(other_layer EQUAL layer)
      set(why "the same layer")
    else()
      set(why "a higher layer")
    endif()
    string(APPEND faults "  firmware/${file} (${unit}) includes firmware/${included} (${other}, ${why})\n")
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "includes against the firmware's layers (docs/architecture.md):\n${faults}")
endif()
