# Host logic of the firmware that needs no emulator: formatting, settings lookup, the phone's
# file system and text unit conversions.
add_library(fwlogic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ini.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_units.cpp)
target_include_directories(fwlogic PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
