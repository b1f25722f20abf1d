# librevcheck.so defines exactly one dynamic symbol: CheckRevision.
# cmake -DLIBRARY=<librevcheck.so> -DNM=<nm> -P check_so_symbols.cmake
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

# Lines read "<address> <type> <name>"; the name is the last field.
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names)
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()

if(NOT names STREQUAL "CheckRevision")
  message(FATAL_ERROR "expected CheckRevision as the only defined dynamic symbol, found: ${names}")
endif()
message(STATUS "librevcheck.so exports CheckRevision alone")
