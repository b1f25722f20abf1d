# revcheck.dll is a DLL of its build's kind (FORMAT: pei-i386 for 32-bit
# Windows, pei-x86-64 for 64-bit), exports exactly one function,
# CheckRevision, by that bare name (no stdcall @28 suffix, no underscore) and
# as ordinal 1, and imports only from DLLs that every Windows machine has: no
# MinGW runtime DLL.
# cmake -DLIBRARY=<revcheck.dll> -DOBJDUMP=<objdump> -DFORMAT=<format> -P check_dll_tables.cmake
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
  OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()

# objdump names the format in its first lines: "revcheck.dll: file format pei-i386".
string(REGEX MATCH "file format ([^ \t\n]+)" _ "${dump}")
if(DEFINED FORMAT AND NOT CMAKE_MATCH_1 STREQUAL FORMAT)
  message(FATAL_ERROR "${LIBRARY} is of the format '${CMAKE_MATCH_1}', not ${FORMAT}")
endif()

# The dump lists, after "Export Address Table -- Ordinal Base <n>", one line
# "[ i] +base[ ordinal] <rva> Export RVA" per exported address, and after
# "[Ordinal/Name Pointer] Table" one line "[ i] <name>" per exported name.
string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" _ "${dump}")
set(ordinal_base "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\] [0-9a-fA-F]+ Export RVA" addresses "${dump}")
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[ *[0-9]+\\] [^\n]+\n)*)" _ "${dump}")
string(REGEX MATCHALL "\\] [^\n]+" names "${CMAKE_MATCH_1}")
list(TRANSFORM names REPLACE "^\\] " "")

list(LENGTH addresses address_count)
if(NOT address_count EQUAL 1)
  message(FATAL_ERROR "expected one exported address, found ${address_count}: ${addresses}")
endif()
if(NOT ordinal_base STREQUAL "1" OR NOT addresses MATCHES "\\+base\\[ *1\\] ")
  message(FATAL_ERROR "CheckRevision is not ordinal 1 (base ${ordinal_base}): ${addresses}")
endif()
if(NOT names STREQUAL "CheckRevision")
  message(FATAL_ERROR "expected the one exported name CheckRevision, found: '${names}'")
endif()

# Imports: "DLL Name: <name>" per imported DLL.
set(allowed kernel32.dll user32.dll version.dll msvcrt.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "^DLL Name: " "")
if(NOT imports)
  message(FATAL_ERROR "no import table found in ${LIBRARY}")
endif()
foreach(import ${imports})
  string(TOLOWER "${import}" lowered)
  string(STRIP "${lowered}" lowered)
  if(NOT lowered IN_LIST allowed)
    message(FATAL_ERROR "revcheck.dll imports from ${import}, which is no system DLL")
  endif()
endforeach()
message(STATUS "revcheck.dll exports CheckRevision as ordinal 1 and imports from: ${imports}")
