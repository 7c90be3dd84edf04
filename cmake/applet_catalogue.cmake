# The applet catalogue: phonesim_add_applet(NAME sources... ABOUT "..." HOWTO "...") lists the
# applet in applets.json beside its image (name, image, what it is, how to use it, how to stop
# it, its files in folder 22), which phonesim serve, the page, `make dist` and the tests read. Images built without ABOUT (probes for tests) are not listed.

function(_applet_json_string OUT TEXT)
  string(REPLACE "\\" "\\\\" TEXT "${TEXT}")
  string(REPLACE "\"" "\\\"" TEXT "${TEXT}")
  string(REPLACE "\n" "\\n" TEXT "${TEXT}")
  string(REPLACE "\t" "\\t" TEXT "${TEXT}")
  string(REPLACE ";" "\\u003b" TEXT "${TEXT}")  # a ';' would split the entry as a CMake list
  set(${OUT} "\"${TEXT}\"" PARENT_SCOPE)
endfunction()

# Adds one entry to the catalogue of the folder DIR; STOP (how to stop it) and the FILES of
# folder 22 it reads are listed when given.
function(applet_catalogue_add DIR NAME ABOUT HOWTO STOP)
  _applet_json_string(name "${NAME}")
  _applet_json_string(image "${NAME}.elf")
  _applet_json_string(about "${ABOUT}")
  _applet_json_string(howto "${HOWTO}")
  set(entry "    {\"name\": ${name}, \"image\": ${image}, \"about\": ${about}, \"howto\": ${howto}")
  if(STOP)
    _applet_json_string(stop "${STOP}")
    string(APPEND entry ", \"stop\": ${stop}")
  endif()
  if(ARGN)
    set(files)
    foreach(file ${ARGN})
      _applet_json_string(quoted "${file}")
      list(APPEND files "${quoted}")
    endforeach()
    list(JOIN files ", " files)
    string(APPEND entry ", \"files\": [${files}]")
  endif()
  string(APPEND entry "}")
  get_property(dirs GLOBAL PROPERTY APPLET_CATALOGUE_DIRS)
  if(NOT DIR IN_LIST dirs)
    set_property(GLOBAL APPEND PROPERTY APPLET_CATALOGUE_DIRS "${DIR}")
  endif()
  if(NOT dirs)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _applet_catalogue_write)
  endif()
  string(MD5 key "${DIR}")
  set_property(GLOBAL APPEND PROPERTY APPLET_CATALOGUE_${key} "${entry}")
  set_property(GLOBAL APPEND PROPERTY APPLET_CATALOGUE_NAMES_${key} "${NAME}")
endfunction()

# The names listed so far in the catalogue of the folder DIR, in their order.
function(applet_catalogue_names DIR OUT)
  string(MD5 key "${DIR}")
  get_property(names GLOBAL PROPERTY APPLET_CATALOGUE_NAMES_${key})
  set(${OUT} ${names} PARENT_SCOPE)
endfunction()

# At the end of the configuration: one applets.json in each folder that has listed applets,
# in the order of their phonesim_add_applet lines (rewritten only when it changes).
function(_applet_catalogue_write)
  get_property(dirs GLOBAL PROPERTY APPLET_CATALOGUE_DIRS)
  foreach(dir ${dirs})
    string(MD5 key "${dir}")
    get_property(entries GLOBAL PROPERTY APPLET_CATALOGUE_${key})
    list(JOIN entries ",\n" body)
    file(GENERATE OUTPUT ${dir}/applets.json CONTENT "{\"applets\": [\n${body}\n]}\n")
  endforeach()
endfunction()
