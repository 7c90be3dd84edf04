# Installs the kit into a temporary prefix, moves it, and uses it from there: `phonesim new`
# makes a project (and refuses a bad name and a non-empty folder), which configures, builds and
# passes its ctest on the moved kit; the moved phonesim still finds the five applets, the page
# and the fonts.
# Usage: cmake -DBUILD_DIR=... -DTOUR=examples/scenarios/tour.scn -P kit_test.cmake
string(RANDOM LENGTH 10 _id)
set(root /tmp/phonesim-kit-test-${_id})
set(moved ${root}/moved/kit)
file(MAKE_DIRECTORY ${root}/moved)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(status ${status} PARENT_SCOPE)
  set(printed "${out}${err}" PARENT_SCOPE)
endfunction()
function(must)
  run(${ARGN})
  if(NOT status EQUAL 0)
    file(REMOVE_RECURSE ${root})
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}: exit status ${status}\n${printed}")
  endif()
  set(printed "${printed}" PARENT_SCOPE)
endfunction()
function(fail what)
  file(REMOVE_RECURSE ${root})
  message(FATAL_ERROR "${what}")
endfunction()

must(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${root}/first)
file(RENAME ${root}/first ${moved})
set(phonesim ${moved}/bin/phonesim)

# The moved kit runs the built-in applets' tour with its own applets, page and fonts.
must(${phonesim} run -q ${TOUR})
foreach(part share/phonesim/web/index.html share/phonesim/applets/applets.json share/phonesim/fonts/DejaVuSans.ttf
             share/phonesim/runtime/applet.h share/phonesim/runtime/services.def lib/cmake/Phonesim/PhonesimConfig.cmake
             share/doc/phonesim/docs/writing-applets.md)
  if(NOT EXISTS ${moved}/${part})
    fail("the kit lacks ${part}")
  endif()
endforeach()

# Refusals: one line each, exit status 2, nothing written.
file(MAKE_DIRECTORY ${root}/taken)
file(WRITE ${root}/taken/notes.txt "mine")
foreach(case "9lives|${root}/nine|is not an applet name" "Tally-Ho|${root}/ho|is not an applet name"
             "Tally|${root}/taken|exists and is not an empty folder")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 dir)
  list(GET case 2 message)
  run(${phonesim} new ${name} ${dir})
  string(STRIP "${printed}" printed)
  if(NOT status EQUAL 2 OR NOT printed MATCHES "${message}" OR printed MATCHES "\n")
    fail("phonesim new ${name} ${dir}: exit status ${status}, printed\n${printed}")
  endif()
endforeach()
file(GLOB left ${root}/taken/* ${root}/nine ${root}/ho)
if(NOT left STREQUAL "${root}/taken/notes.txt")
  fail("a refused phonesim new wrote: ${left}")
endif()

# A new project builds on the moved kit and its scenario passes, with no edit.
must(${CMAKE_COMMAND} -E chdir ${root} ${phonesim} new Tally)
foreach(file CMakeLists.txt Tally.cpp scenarios/Tally.scn README.md .gitignore)
  if(NOT EXISTS ${root}/Tally/${file})
    fail("phonesim new wrote no ${file}")
  endif()
endforeach()
must(${CMAKE_COMMAND} -S ${root}/Tally -B ${root}/Tally/build -DCMAKE_PREFIX_PATH=${moved})
must(${CMAKE_COMMAND} --build ${root}/Tally/build)
must(${CMAKE_COMMAND} -E chdir ${root}/Tally ctest --test-dir build --output-on-failure)
if(NOT printed MATCHES "100% tests passed, 0 tests failed out of 1")
  fail("the new project's ctest:\n${printed}")
endif()
file(READ ${root}/Tally/build/applets/applets.json catalogue)
if(NOT catalogue MATCHES "\"name\": \"Tally\", \"image\": \"Tally.elf\"" OR NOT EXISTS ${root}/Tally/build/applets/Tally.debug)
  fail("the new project's catalogue does not list its image:\n${catalogue}")
endif()
file(REMOVE_RECURSE ${root})
