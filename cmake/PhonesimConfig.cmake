# find_package(Phonesim): the installed kit. Everything is found from this file's own place
# (PREFIX/lib/cmake/Phonesim), so a kit copied to another prefix works as it is.
#   phonesim_add_applet(NAME source... ABOUT "..." HOWTO "...")  an applet image (PhonesimApplets.cmake)
#   phonesim_add_scenario_test(NAME FILE...)                    a scenario as a CTest test
#   Phonesim::phonesim                                          the program; PHONESIM_PROGRAM its path
get_filename_component(_phonesim_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(PHONESIM_RUNTIME_DIR ${_phonesim_prefix}/share/phonesim/runtime)
set(PHONESIM_PROGRAM ${_phonesim_prefix}/bin/phonesim)
if(NOT TARGET Phonesim::phonesim)
  add_executable(Phonesim::phonesim IMPORTED)
  set_target_properties(Phonesim::phonesim PROPERTIES IMPORTED_LOCATION ${PHONESIM_PROGRAM})
endif()
include(${CMAKE_CURRENT_LIST_DIR}/PhonesimApplets.cmake)
unset(_phonesim_prefix)
