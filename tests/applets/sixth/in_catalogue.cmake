# The catalogue beside the images lists the found applet: its entry in applets.json, and the list
# a `start` of an unknown name answers with.
file(READ ${APPLET_DIR}/applets.json catalogue)
string(JSON name GET "${catalogue}" applets 0 name)
string(JSON about GET "${catalogue}" applets 0 about)
if(NOT name STREQUAL "Pebblet" OR NOT about STREQUAL "Drops a pebble: one box, then it unloads")
  message(FATAL_ERROR "applets.json does not list Pebblet first:\n${catalogue}")
endif()
file(WRITE ${WORK}/unknown.scn "start Nosuch\n")
execute_process(COMMAND ${PHONESIM} run -q ${WORK}/unknown.scn --applets ${APPLET_DIR}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT "${out}${err}" MATCHES "the applets are: Pebblet")
  message(FATAL_ERROR "start of an unknown name (exit ${code}) does not list Pebblet:\n${out}${err}")
endif()
