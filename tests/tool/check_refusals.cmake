# One reason per refusal (cmake -P): for each formula of a table, the compile
# view (text and --json) and a measurement (standard error and --json) give
# the same reason, the library's revcheck_error.message after the lead of its
# kind. Variables: TOOL, EMULATOR, SAMPLE (the sample files' folder).
set(cases
  "4 A=A+BB|the step code reads through an index"
  "4 A=A+SA|the step code reads through an index"
  "4 A=A^D|'D' at 6 is a pointer that is 0 while files are measured"
  "A=1 B=2 C=3 4 A=A+T|'T' at 6 is a pointer that is 0 while files are measured"
  "4 S=A|the step code writes to memory"
  "4 A=A*S|'\\*' at 5 is not an operator")
string(REPEAT " A=A^S" 50 long_step)
list(APPEND cases "4${long_step}|the step formula is longer than 255 characters")

include(${CMAKE_CURRENT_LIST_DIR}/tool_run.cmake)
set(files ${SAMPLE}/one.dll::${SAMPLE}/file2.bin::${SAMPLE}/file3.bin)

foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar REVERSE)
  string(SUBSTRING "${case}" 0 ${bar} formula)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${case}" ${after} -1 message_pattern)

  run_tool("compile::${formula}" view_text ignored ignored)
  run_tool("compile::--json::${formula}" view_json ignored ignored)
  run_tool("${files}::${formula}" ignored measure_err ignored)
  run_tool("--json::${files}::${formula}" measure_json ignored ignored)

  # The library's message, as --json of a measurement gives it.
  string(JSON message ERROR_VARIABLE json_error GET "${measure_json}" message)
  if(json_error OR NOT message MATCHES "^${message_pattern}$")
    message(FATAL_ERROR "${formula}: the measurement's message is '${message}', not '${message_pattern}' (${json_error})")
  endif()
  # The compile view's reason ends with it, in text and JSON alike.
  string(JSON reason GET "${view_json}" reason)
  string(LENGTH "${message}" message_length)
  string(LENGTH "${reason}" reason_length)
  set(tail "")
  if(reason_length GREATER_EQUAL message_length)
    math(EXPR from "${reason_length} - ${message_length}")
    string(SUBSTRING "${reason}" ${from} -1 tail)
  endif()
  if(NOT tail STREQUAL message)
    message(FATAL_ERROR "${formula}: the compile view's reason '${reason}' does not end with '${message}'")
  endif()
  string(FIND "${view_text}" "\nrefused   yes: ${reason}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${formula}: the compile view's text does not say 'refused   yes: ${reason}':\n${view_text}")
  endif()
  string(FIND "${measure_err}" "revcheck: ${reason}" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${formula}: the measurement's standard error does not say '${reason}':\n${measure_err}")
  endif()
endforeach()
