# Applets and their scenario tests, for this tree and for projects on the installed kit
# (find_package(Phonesim), PhonesimConfig.cmake):
#   phonesim_add_applet(NAME source... [ABOUT "what it is" HOWTO "how to use it"
#                       STOP "how to stop it" FILES folder-22 files it reads...])
#     -> APPLET_DIR/NAME.elf (build/applets unless the folder sets APPLET_DIR), an ARM926 module
#        image, its DWARF in NAME.debug beside it, and with ABOUT an entry in APPLET_DIR/applets.json
#        (applet_catalogue.cmake); sources are relative to the calling folder
#   phonesim_add_applet_folders(ROOT [FIRST...])
#     -> every folder of ROOT with a CMakeLists.txt added as one applet's folder: the FIRST ones
#        in their order, then the others by name
#   phonesim_add_scenario_test(NAME FILE...)
#     -> the test NAME: `phonesim run -q FILE...` on the images of APPLET_DIR, in the test's
#        build folder; `expect screen` goldens are read beside the scenario
# The includer sets PHONESIM_RUNTIME_DIR (applet.h, the stubs, the linker script and the lists
# they are made from) and PHONESIM_PROGRAM (the phonesim to run the tests with).
find_program(ARM_CXX arm-none-eabi-g++ REQUIRED)
find_program(ARM_AR arm-none-eabi-ar REQUIRED)
find_program(ARM_OBJCOPY arm-none-eabi-objcopy REQUIRED)

if(NOT APPLET_DIR)
  set(APPLET_DIR ${CMAKE_BINARY_DIR}/applets)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/applet_catalogue.cmake)
set(APPLET_RUNTIME ${PHONESIM_RUNTIME_DIR})
set(APPLET_FLAGS -mcpu=arm926ej-s -mthumb -mthumb-interwork -O2 -g -ffreestanding -fno-exceptions
    -fno-rtti -fno-threadsafe-statics -fPIC -fvisibility=hidden -nostdlib -std=gnu++20
    -ffunction-sections -fdata-sections -fno-unwind-tables -fno-asynchronous-unwind-tables
    -Wall -Wextra -Werror -I${APPLET_RUNTIME})
# BLX reaches the ARM-mode service stubs from Thumb code directly (the CPU is ARMv5TE), so the link
# makes no veneer per service; the segment is aligned on a word, not padded to a host page.
set(APPLET_LINK_FLAGS -shared -Wl,-Bsymbolic -Wl,--gc-sections -Wl,--no-undefined -Wl,--use-blx
    -Wl,-z,max-page-size=4 -Wl,-z,common-page-size=4 -Wl,--orphan-handling=error
    -Wl,-T,${APPLET_RUNTIME}/applet.ld)

# Compiles one ARM source (C++ or preprocessed assembly) into OBJ.
function(_applet_compile SRC OBJ)
  get_filename_component(ext ${SRC} EXT)
  if(ext STREQUAL ".S")
    set(flags -mcpu=arm926ej-s -g -I${APPLET_RUNTIME})
  else()
    set(flags ${APPLET_FLAGS})
  endif()
  get_filename_component(dir ${OBJ} DIRECTORY)
  add_custom_command(OUTPUT ${OBJ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${ARM_CXX} ${flags} -MD -MF ${OBJ}.d -c ${SRC} -o ${OBJ}
    DEPENDS ${SRC} DEPFILE ${OBJ}.d
    COMMENT "ARM ${SRC}" VERBATIM)
endfunction()

set(_rt_objs)
foreach(src runtime.cpp memory_operators.cpp stubs.S lifecycle.S)
  set(obj ${CMAKE_BINARY_DIR}/applet-objs/runtime/${src}.o)
  _applet_compile(${APPLET_RUNTIME}/${src} ${obj})
  list(APPEND _rt_objs ${obj})
endforeach()
set(APPLET_RUNTIME_LIB ${CMAKE_BINARY_DIR}/applet-objs/libappletruntime.a)
add_custom_command(OUTPUT ${APPLET_RUNTIME_LIB}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${APPLET_RUNTIME_LIB}
  COMMAND ${ARM_AR} rcs ${APPLET_RUNTIME_LIB} ${_rt_objs}
  DEPENDS ${_rt_objs} COMMENT "ARM applet runtime" VERBATIM)
add_custom_target(applet_runtime DEPENDS ${APPLET_RUNTIME_LIB})

add_custom_target(applets ALL)

function(phonesim_add_applet NAME)
  cmake_parse_arguments(PARSE_ARGV 1 APPLET "" "ABOUT;HOWTO;STOP" "FILES")
  if(NOT NAME MATCHES "^[A-Za-z][A-Za-z0-9_]*$")
    message(FATAL_ERROR "phonesim_add_applet: '${NAME}' is not an applet name (a letter, then letters, digits or _)")
  endif()
  if(APPLET_ABOUT)
    applet_catalogue_add(${APPLET_DIR} ${NAME} "${APPLET_ABOUT}" "${APPLET_HOWTO}" "${APPLET_STOP}" ${APPLET_FILES})
  endif()
  set(objs)
  foreach(src ${APPLET_UNPARSED_ARGUMENTS})
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    set(obj ${CMAKE_BINARY_DIR}/applet-objs/${NAME}/${rel}.o)
    _applet_compile(${abs} ${obj})
    list(APPEND objs ${obj})
  endforeach()
  set(out ${APPLET_DIR}/${NAME}.elf)
  set(debug ${APPLET_DIR}/${NAME}.debug)
  # The image keeps its symbols; its DWARF moves to NAME.debug, which the debuglink names. The
  # image is linked beside its place and moved there whole, so a watching phonesim serve never
  # sees it half-written.
  add_custom_command(OUTPUT ${out} BYPRODUCTS ${debug}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${APPLET_DIR}
    COMMAND ${ARM_CXX} ${APPLET_FLAGS} ${APPLET_LINK_FLAGS} -o ${out}.part ${objs} ${APPLET_RUNTIME_LIB} -lgcc
    COMMAND ${ARM_OBJCOPY} --only-keep-debug ${out}.part ${debug}
    COMMAND ${ARM_OBJCOPY} --strip-debug --add-gnu-debuglink=${debug} ${out}.part
    COMMAND ${CMAKE_COMMAND} -E rename ${out}.part ${out}
    DEPENDS ${objs} ${APPLET_RUNTIME_LIB} ${APPLET_RUNTIME}/applet.ld
    COMMENT "ARM module image ${NAME}.elf" VERBATIM)
  add_custom_target(applet_${NAME} DEPENDS ${out})
  add_dependencies(applet_${NAME} applet_runtime)
  add_dependencies(applets applet_${NAME})
endfunction()

function(phonesim_add_applet_folders ROOT)
  file(GLOB found LIST_DIRECTORIES true RELATIVE ${ROOT} CONFIGURE_DEPENDS ${ROOT}/*/CMakeLists.txt)
  list(TRANSFORM found REPLACE "/CMakeLists.txt$" "")
  list(SORT found)
  foreach(folder ${ARGN})
    if(NOT folder IN_LIST found)
      message(FATAL_ERROR "phonesim_add_applet_folders: ${ROOT}/${folder} has no CMakeLists.txt")
    endif()
  endforeach()
  list(REMOVE_ITEM found ${ARGN})
  foreach(folder ${ARGN} ${found})
    add_subdirectory(${ROOT}/${folder} ${CMAKE_CURRENT_BINARY_DIR}/applet-folders/${folder})
  endforeach()
endfunction()

function(phonesim_add_scenario_test NAME)
  if(NOT ARGN)
    message(FATAL_ERROR "phonesim_add_scenario_test(${NAME}): no scenario file")
  endif()
  set(files)
  foreach(file ${ARGN})
    get_filename_component(abs ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND files ${abs})
  endforeach()
  add_test(NAME ${NAME} COMMAND ${PHONESIM_PROGRAM} run -q ${files} --applets ${APPLET_DIR}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
