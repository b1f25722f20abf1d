# revcheck.dll is a DLL of its build's kind (FORMAT: pei-i386 for 32-bit
# Windows, pei-x86-64 for 64-bit), exports CheckRevision by that bare name
# (no stdcall @28 suffix, no underscore) as ordinal 1, and the service API's
# revcheck_ names after it, nothing else; and imports only from DLLs that every Windows machine has: no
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
# Each line becomes its name alone before the text is split into a list: a
# list element holding "]" would upset CMake's splitting.
string(REGEX REPLACE "[ \t]+\\[ *[0-9]+\\] ([^\n]+)\n" "\\1;" names "${CMAKE_MATCH_1}")
list(REMOVE_ITEM names "")

set(expected CheckRevision revcheck_compile revcheck_files_free revcheck_files_load revcheck_free
    revcheck_measure revcheck_measure_files revcheck_measure_many revcheck_measure_memory revcheck_skip_name revcheck_status_name
    revcheck_version_number revcheck_version_stamp)
list(LENGTH expected expected_count)
list(LENGTH addresses address_count)
if(NOT address_count EQUAL expected_count)
  message(FATAL_ERROR "expected ${expected_count} exported addresses, found ${address_count}: ${addresses}")
endif()
if(NOT ordinal_base STREQUAL "1")
  message(FATAL_ERROR "the ordinals do not start at 1 (base ${ordinal_base})")
endif()
list(SORT names)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "expected the exported names ${expected}, found: '${names}'")
endif()
# The name table pairs each name with its ordinal: "[   0] +base[   1] 0000 CheckRevision"
# in newer objdumps, "[ 0] CheckRevision" with the ordinal table apart in older
# ones; the export file gives CheckRevision @1, checked here where it shows.
string(REGEX MATCH "\\+base\\[ *([0-9]+)\\] [0-9a-fA-F]+ CheckRevision" _ "${dump}")
if(CMAKE_MATCH_1 AND NOT CMAKE_MATCH_1 STREQUAL "1")
  message(FATAL_ERROR "CheckRevision is ordinal ${CMAKE_MATCH_1}, not 1")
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
message(STATUS "revcheck.dll exports ${names} and imports from: ${imports}")
