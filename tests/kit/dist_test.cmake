# `make dist`'s archive, made into a temporary folder: its listing is the catalogue's images, the
# example files each entry names (in the phone's folder 22) and a guide per applet; each guide
# names its files and says how to stop the applet, and carries its folder's README.
# Usage: cmake -DCATALOGUE=build/applets/applets.json -DSOURCE_DIR=. -P dist_test.cmake
string(RANDOM LENGTH 10 _id)
set(root /tmp/phonesim-dist-test-${_id})
file(MAKE_DIRECTORY ${root})
function(fail what)
  file(REMOVE_RECURSE ${root})
  message(FATAL_ERROR "${what}")
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} -DCATALOGUE=${CATALOGUE} -DSOURCE_DIR=${SOURCE_DIR} -DVERSION=9.8.7
                        -DOUT=${root}/release.tar.gz -P ${SOURCE_DIR}/cmake/make_dist.cmake
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("make_dist.cmake: ${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${root}/release.tar.gz OUTPUT_VARIABLE listing)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
list(FILTER listing EXCLUDE REGEX "/$")  # folders
list(SORT listing)

set(top phonesim-applets-9.8.7)
set(want ${top}/README.txt)
foreach(applet Noctavo Grinzap Lumora Buzzlet Orvane)
  list(APPEND want ${top}/applets/${applet}.elf ${top}/guides/${applet}.md)
endforeach()
foreach(file Noctavo.ini Towerlog.ini cp1251.bin grinzap/grinzap.ini grinzap/cell0.png grinzap/cell1.png
             grinzap/cell2.png grinzap/cell3.png grinzap/cell4.png grinzap/cell5.png grinzap/cell6.png)
  list(APPEND want ${top}/phone/user/folder22/${file})
endforeach()
list(SORT want)
if(NOT listing STREQUAL want)
  fail("the archive holds\n  ${listing}\nnot\n  ${want}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf ${root}/release.tar.gz WORKING_DIRECTORY ${root})
get_filename_component(applet_dir ${CATALOGUE} DIRECTORY)
file(SHA256 ${applet_dir}/Grinzap.elf built)
file(SHA256 ${root}/${top}/applets/Grinzap.elf shipped)
file(SHA256 ${SOURCE_DIR}/examples/folder22/grinzap/grinzap.ini example)
file(SHA256 ${root}/${top}/phone/user/folder22/grinzap/grinzap.ini shipped_ini)
if(NOT built STREQUAL shipped OR NOT example STREQUAL shipped_ini)
  fail("the archive's Grinzap.elf or grinzap.ini is not the built one or the example")
endif()

# What each guide must say: its image, its files, how to stop it, and its docs.
set(checks
  "Noctavo|phone/user/folder22/Towerlog.ini|## How to stop it\n\nClose its session in the sessions manager.|### Key reference"
  "Grinzap|applets/Grinzap.elf|## How to stop it\n\nPress C|### Settings: `grinzap/grinzap.ini` in folder 22"
  "Lumora|It reads no files.|Выключить эльф|### Menu"
  "Orvane|applets/Orvane.elf|It has no Close|### Starting and stopping"
  "Buzzlet|applets/Buzzlet.elf|sessions manager|### What a key does|while the keypad is locked")
foreach(check ${checks})
  string(REPLACE "|" ";" check "${check}")
  list(POP_FRONT check applet)
  file(READ ${root}/${top}/guides/${applet}.md guide)
  foreach(text ${check})
    string(REPLACE "\\n" "\n" text "${text}")
    string(FIND "${guide}" "${text}" at)
    if(at EQUAL -1)
      fail("guides/${applet}.md does not say: ${text}\n--- it says:\n${guide}")
    endif()
  endforeach()
endforeach()
file(READ ${root}/${top}/README.txt readme)
if(NOT readme MATCHES "Buzzlet: A short buzz on every key")
  fail("README.txt does not list the applets:\n${readme}")
endif()
file(REMOVE_RECURSE ${root})
