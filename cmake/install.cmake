# `cmake --install build --prefix P`: the kit, relocatable (nothing in it names P):
#   P/bin/                      phonesim and phonesim-serve
#   P/share/phonesim/applets/   the catalogue's applets: images, .debug files, applets.json
#   P/share/phonesim/web/       the page          P/share/phonesim/fonts/  the faces the phone draws with
#   P/share/phonesim/folder22/  example settings  P/share/phonesim/runtime/ the applet runtime
#   P/share/phonesim/template/  what `phonesim new` writes
#   P/share/doc/phonesim/       README, docs/ and applets/NAME/README.md
#   P/lib/cmake/Phonesim/       the CMake package
include(CMakePackageConfigHelpers)
set(PHONESIM_VERSION 1.0.0)
set(_kit share/phonesim)

install(TARGETS phonesim phonesim-serve RUNTIME DESTINATION bin)
applet_catalogue_names(${APPLET_DIR} _catalogued)
foreach(name ${_catalogued})
  install(FILES ${APPLET_DIR}/${name}.elf ${APPLET_DIR}/${name}.debug DESTINATION ${_kit}/applets)
endforeach()
install(FILES ${APPLET_DIR}/applets.json DESTINATION ${_kit}/applets)
install(DIRECTORY web/ DESTINATION ${_kit}/web)
install(DIRECTORY examples/folder22/ DESTINATION ${_kit}/folder22)
install(DIRECTORY runtime/ DESTINATION ${_kit}/runtime)
install(DIRECTORY phonesim/template/ DESTINATION ${_kit}/template)
# The DejaVu faces of firmware/display/fonts.cpp, from the system's font folder.
set(_faces DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSans-Oblique.ttf DejaVuSans-BoldOblique.ttf
    DejaVuSansMono-Bold.ttf DejaVuSansMono-BoldOblique.ttf)
list(TRANSFORM _faces PREPEND /usr/share/fonts/truetype/dejavu/)
install(FILES ${_faces} DESTINATION ${_kit}/fonts)
install(FILES README.md DESTINATION share/doc/phonesim)
install(DIRECTORY docs/ DESTINATION share/doc/phonesim/docs)
# Each applet's README, in a folder named as its own (its links reach docs/ as in the tree).
file(GLOB _applet_docs RELATIVE ${CMAKE_SOURCE_DIR}/applets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/applets/*/README.md)
foreach(_doc ${_applet_docs})
  get_filename_component(_folder ${_doc} DIRECTORY)
  install(FILES applets/${_doc} DESTINATION share/doc/phonesim/applets/${_folder})
endforeach()

set(_package lib/cmake/Phonesim)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/PhonesimConfigVersion.cmake
  VERSION ${PHONESIM_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES cmake/PhonesimConfig.cmake cmake/PhonesimApplets.cmake cmake/applet_catalogue.cmake
        ${CMAKE_BINARY_DIR}/PhonesimConfigVersion.cmake DESTINATION ${_package})

# `make dist`: the release for phone owners (make_dist.cmake).
add_custom_target(dist
  COMMAND ${CMAKE_COMMAND} -DCATALOGUE=${APPLET_DIR}/applets.json -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DVERSION=${PHONESIM_VERSION} -DOUT=${CMAKE_BINARY_DIR}/phonesim-applets-${PHONESIM_VERSION}.tar.gz
          -P ${CMAKE_SOURCE_DIR}/cmake/make_dist.cmake
  DEPENDS applets VERBATIM)
