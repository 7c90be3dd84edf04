# The scenario language: its commands, the reader (words, durations, key names) and the printer.
add_library(scenario STATIC
  ${CMAKE_CURRENT_LIST_DIR}/scenario.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scenario_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scenario_print.cpp)
target_include_directories(scenario PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(scenario PUBLIC fwlogic)
