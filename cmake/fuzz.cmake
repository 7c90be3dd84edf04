# The fuzz targets (fuzz/) are a project of their own, built with clang's libFuzzer. With clang
# on the machine the main build builds them too, and the tests run each briefly on its seeds;
# FUZZ=ON makes a missing clang an error instead of a note.
option(FUZZ "require the fuzz targets" OFF)
find_program(FUZZ_CXX NAMES clang++-14 clang++)
if(NOT FUZZ_CXX)
  if(FUZZ)
    message(FATAL_ERROR "FUZZ needs clang++ (Debian packages clang-14, libclang-rt-14-dev, libfuzzer-14-dev)")
  endif()
  message(STATUS "clang++ not found: the fuzz targets are not built")
  return()
endif()

include(ExternalProject)
set(FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
ExternalProject_Add(fuzz_targets
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
  BINARY_DIR ${FUZZ_DIR}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${FUZZ_CXX} -DCMAKE_BUILD_TYPE=Release
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

foreach(name ini format scenario loader picture trace cpu)
  set(seeds ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  if(name STREQUAL "loader")
    list(APPEND seeds ${APPLET_DIR})  # the built module images
  endif()
  add_test(NAME fuzz_smoke_${name}
           COMMAND bash ${CMAKE_SOURCE_DIR}/fuzz/smoke.sh ${FUZZ_DIR}/fuzz_${name} ${seeds})
endforeach()
