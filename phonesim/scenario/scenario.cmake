# The scenario language: its commands, the reader (words, durations, key names) and the printer.
add_library(scenario STATIC
  ${CMAKE_CURRENT_LIST_DIR}/reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printer.cpp)
target_include_directories(scenario PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..)
target_link_libraries(scenario PUBLIC fwlogic)
