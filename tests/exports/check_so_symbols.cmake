# librevcheck.so.1 defines exactly the public names as dynamic symbols:
# CheckRevision and the service API, nothing else, and its SONAME is
# librevcheck.so.1.
# cmake -DLIBRARY=<librevcheck.so> -DNM=<nm> -DSONAME=<soname> -P check_so_symbols.cmake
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

set(expected CheckRevision revcheck_compile revcheck_free revcheck_measure revcheck_status_name
    revcheck_version_stamp)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "expected the defined dynamic symbols ${expected}, found: ${names}")
endif()
if(NOT SONAME STREQUAL "librevcheck.so.1")
  message(FATAL_ERROR "the library's SONAME is '${SONAME}', not librevcheck.so.1")
endif()
message(STATUS "librevcheck.so.1 exports ${names}")
