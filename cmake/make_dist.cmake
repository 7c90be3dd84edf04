# `make dist`: the release for phone owners, one archive made from the applet catalogue and docs/:
#   phonesim-applets-VERSION/README.txt               what is inside and where it goes
#   phonesim-applets-VERSION/applets/NAME.elf         the module images
#   phonesim-applets-VERSION/phone/user/folder22/...  each applet's example files, where the phone keeps them
#   phonesim-applets-VERSION/guides/NAME.md           per applet: what it is, its files, how to stop
#                                      it, then applets/name/README.md (what it does, its settings) or its HOWTO
# Usage: cmake -DCATALOGUE=build/applets/applets.json -DSOURCE_DIR=. -DVERSION=1.0.0 -DOUT=X.tar.gz -P make_dist.cmake
get_filename_component(applet_dir ${CATALOGUE} DIRECTORY)
get_filename_component(out_dir ${OUT} DIRECTORY)
set(top phonesim-applets-${VERSION})
set(stage ${out_dir}/${top})
set(folder22 phone/user/folder22)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/applets ${stage}/guides)
file(READ ${CATALOGUE} catalogue)

function(entry_text OUT INDEX KEY)
  string(JSON value ERROR_VARIABLE missing GET "${catalogue}" applets ${INDEX} ${KEY})
  if(missing)
    set(value "")
  endif()
  set(${OUT} "${value}" PARENT_SCOPE)
endfunction()

set(listing "")
string(JSON count LENGTH "${catalogue}" applets)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  entry_text(name ${i} name)
  entry_text(image ${i} image)
  entry_text(about ${i} about)
  entry_text(howto ${i} howto)
  entry_text(stop ${i} stop)
  file(COPY ${applet_dir}/${image} DESTINATION ${stage}/applets)
  string(APPEND listing "  ${name}: ${about}\n")

  set(guide "# ${name}\n\n${about}.\n\n## Where its files go\n\n")
  string(APPEND guide "- `applets/${image}`: the applet; copy it to the phone and start it from there.\n")
  string(JSON files_count ERROR_VARIABLE no_files LENGTH "${catalogue}" applets ${i} files)
  if(no_files)
    set(files_count 0)
  endif()
  if(files_count GREATER 0)
    math(EXPR files_last "${files_count} - 1")
    foreach(f RANGE ${files_last})
      string(JSON file GET "${catalogue}" applets ${i} files ${f})
      if(NOT EXISTS ${SOURCE_DIR}/examples/folder22/${file})
        message(FATAL_ERROR "${CATALOGUE}: ${name} lists ${file}, which examples/folder22 does not hold")
      endif()
      get_filename_component(sub ${file} DIRECTORY)
      file(COPY ${SOURCE_DIR}/examples/folder22/${file} DESTINATION ${stage}/${folder22}/${sub})
      string(APPEND guide "- `${folder22}/${file}`: copy it to `/${folder22}/${file}` on the phone.\n")
    endforeach()
  else()
    string(APPEND guide "\nIt reads no files.\n")
  endif()
  if(stop)
    string(APPEND guide "\n## How to stop it\n\n${stop}\n")
  endif()
  # The README of the applet's folder, its own title left out and its sections one level down.
  string(TOLOWER ${name} folder)
  if(EXISTS ${SOURCE_DIR}/applets/${folder}/README.md)
    file(READ ${SOURCE_DIR}/applets/${folder}/README.md body)
    string(REGEX REPLACE "^# [^\n]*\n" "" body "${body}")
    string(REGEX REPLACE "(^|\n)(#+ )" "\\1#\\2" body "${body}")
    string(APPEND guide "\n## What it does\n${body}")
  elseif(howto)
    string(APPEND guide "\n## Using it\n\n${howto}\n")
  endif()
  file(WRITE ${stage}/guides/${name}.md "${guide}")
endforeach()

file(WRITE ${stage}/README.txt
"The applets, version ${VERSION}:\n\n${listing}
applets/              the module images: copy them to the phone
${folder22}/  the example settings, in the folder the applets read them from
guides/               one guide per applet: what it does, its files and settings, how to stop it
")
file(REMOVE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${OUT} ${top} WORKING_DIRECTORY ${out_dir}
                RESULT_VARIABLE status)
file(REMOVE_RECURSE ${stage})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot write ${OUT}")
endif()
message(STATUS "${OUT}")
