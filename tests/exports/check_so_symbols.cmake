# librevcheck.so.1 defines exactly the public names as dynamic symbols:
# CheckRevision and the service API, nothing else, and its SONAME is
# librevcheck.so.1.
# cmake -DLIBRARY=<librevcheck.so> -DNM=<nm> -DREADELF=<readelf> -P check_so_symbols.cmake
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

# Lines read "<address> <type> <name>"; the name is the last field. The
# version script names no version node, so no name carries one.
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names)
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)

set(expected CheckRevision revcheck_compile revcheck_files_free revcheck_files_load revcheck_free
    revcheck_measure revcheck_measure_files revcheck_measure_many revcheck_measure_memory revcheck_skip_name revcheck_status_name
    revcheck_version_number revcheck_version_stamp)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "expected the defined dynamic symbols ${expected}, found: ${names}")
endif()
# The SONAME as the file records it, in the dynamic section, where the
# loader and the linker of a host read it.
execute_process(COMMAND ${READELF} -d ${LIBRARY}
  RESULT_VARIABLE status OUTPUT_VARIABLE dynamic ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${LIBRARY}: ${err}")
endif()
set(soname "")
if(dynamic MATCHES "\\(SONAME\\)[^\n]*\\[([^]\n]+)\\]")
  set(soname "${CMAKE_MATCH_1}")
endif()
if(NOT soname STREQUAL "librevcheck.so.1")
  message(FATAL_ERROR "the library's SONAME is '${soname}', not librevcheck.so.1")
endif()
message(STATUS "librevcheck.so.1 exports ${names}")
