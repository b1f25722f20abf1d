# Names in Greek and Chinese on the command line (cmake -P): a copy of the
# sample in such a folder, its version file under such a name, is measured as
# the sample is, with --verbose naming no skip; a file there shorter than one
# block is found as such; lint reads a FILE of such a name. On Windows these
# names lie outside the ANSI code page: the tool must read its arguments as
# UTF-8, which the service API takes, and open lint's FILE by its wide name.
# Linux names are bytes, the same UTF-8 bytes. Printed names are those bytes;
# in the JSON each byte is one character, as for any name.
# Variables: TOOL, EMULATOR, SAMPLE (the sample files' folder), WORK (a
# scratch folder).
include(${CMAKE_CURRENT_LIST_DIR}/tool_run.cmake)
# Wine reads the names of its command line in the locale's encoding: a UTF-8
# one, whatever the caller's is.
set(TOOL_ENV LC_ALL=C.UTF-8)

set(folder "${WORK}/δείγμα-样本")
set(version_file "${folder}/έκδοση-版本.dll")
# The stamp names the version file by its UTF-8 bytes, each a character
# U+0080..U+00FF where it is not ASCII.
set(stamp_name "\\u00ce\\u00ad\\u00ce\\u00ba\\u00ce\\u00b4\\u00ce\\u00bf\\u00cf\\u0083\\u00ce\\u00b7-\\u00e7\\u0089\\u0088\\u00e6\\u009c\\u00ac.dll")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${folder}")
# Copies keep the files' times, which the stamp gives.
file(COPY ${SAMPLE}/host.bin ${SAMPLE}/file2.bin ${SAMPLE}/file3.bin ${SAMPLE}/one.dll DESTINATION "${folder}")
file(RENAME "${folder}/one.dll" "${version_file}")
string(REPEAT "x" 1023 short_content)
file(WRITE "${folder}/短-σύντομο.bin" "${short_content}")
file(WRITE "${folder}/公式-τύποι.txt" "4 B=B+S C=C^B\n")

set(formula "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B")
set(host "--host::${folder}/host.bin")

function(expect what got expected)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "${what}:\n${got}--- expected\n${expected}")
  endif()
endfunction()

# The sample's answer, its stamp naming the copy of the version file.
run_tool("--json::--verbose::--require-all::${host}::${version_file}::${folder}/file2.bin::${folder}/file3.bin::${formula}"
         out err exit_status)
file(READ ${CMAKE_CURRENT_LIST_DIR}/expected/sample.json sample_json)
string(REPLACE "\"stamp\":\"one.dll " "\"stamp\":\"${stamp_name} " expected_json "${sample_json}")
expect("the JSON over the copy (exit ${exit_status})" "${out}" "${expected_json}")
expect("--verbose over the copy" "${err}" "host      ${folder}/host.bin: measured
file2     ${folder}/file2.bin: measured
file3     ${folder}/file3.bin: measured
")

# --verbose looks at the short file by its name too.
run_tool("--verbose::${host}::${version_file}::${folder}/file2.bin::${folder}/短-σύντομο.bin::${formula}"
         out err exit_status)
expect("--verbose with a short file3 (exit ${exit_status})" "${err}" "host      ${folder}/host.bin: measured
file2     ${folder}/file2.bin: measured
file3     ${folder}/短-σύντομο.bin: opened, but shorter than one 1024-byte block: nothing measured
")

run_tool("lint::--strict::${folder}/公式-τύποι.txt" out err exit_status)
if(NOT exit_status EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "^{\"line\":1,\"formula\":\"4 B=B\\+S C=C\\^B\",\"result\":1,[^\n]*}\n$")
  message(FATAL_ERROR "lint of a FILE named in Greek and Chinese: exit ${exit_status}\n${out}--- stderr\n${err}")
endif()
