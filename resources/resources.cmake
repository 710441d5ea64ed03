# Companion resource libraries.
#
# Every library libX.so has a companion libXR.so beside it that holds its message texts (a
# string table of data only, util/platform/bosrestab.h). The texts are kept as plain tables in this
# folder, one per library (X.txt), and compiled at build time by gen_resource_table.py.
#
# drv_resource_library(<library> [TABLE <file>] [OUTPUT_DIRECTORY <dir>])
#   builds the shared library <library>R from the table (default: resources/<library>.txt) into
#   the libraries' output directory (or <dir>). When a target <library> exists, building it also
#   builds its companion. Each library calls it from its own CMakeLists.txt, after its target.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(DRV_PYTHON3 ${Python3_EXECUTABLE} CACHE INTERNAL "Python used by the build's generators")
set(DRV_RESOURCE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "Message tables")
set(DRV_RESOURCE_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/gen_resource_table.py
    CACHE INTERNAL "Generator of the resource libraries' sources")
set(DRV_RESOURCE_INCLUDE ${PROJECT_SOURCE_DIR}/util CACHE INTERNAL "Root of the utility library's headers")

function(drv_resource_library library)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "TABLE;OUTPUT_DIRECTORY" "")
  if(NOT ARG_TABLE)
    set(ARG_TABLE ${DRV_RESOURCE_DIR}/${library}.txt)
  endif()
  set(target ${library}R)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_table.c)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${DRV_PYTHON3} ${DRV_RESOURCE_GENERATOR} ${ARG_TABLE} ${generated}
    DEPENDS ${ARG_TABLE} ${DRV_RESOURCE_GENERATOR}
    COMMENT "Compiling the message table of ${library}"
    VERBATIM)
  add_library(${target} SHARED ${generated})
  target_include_directories(${target} PRIVATE ${DRV_RESOURCE_INCLUDE})
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  if(TARGET ${library})
    add_dependencies(${library} ${target})
  endif()
endfunction()
