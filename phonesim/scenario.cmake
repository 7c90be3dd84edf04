# Scenario file parser (commands, words, durations, key names).
add_library(scenario STATIC ${CMAKE_CURRENT_LIST_DIR}/scenario.cpp)
target_include_directories(scenario PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(scenario PUBLIC fwlogic)
