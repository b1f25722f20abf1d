# Runs the revcheck tool once and checks what it did (cmake -P). Variables:
#   TOOL, EMULATOR          the tool and what runs it (scripts/wine-run, or empty)
#   ARGS                    its arguments, separated by "::" (formulas hold spaces and "|")
#   EXPECT_EXIT             the exit status
#   EXPECT_STDOUT_FILE      a file whose text standard output must equal
#   EXPECT_STDOUT_REGEX     a pattern standard output must match
#   EXPECT_STDERR_REGEX     a pattern standard error must match
#   EXPECT_STDERR_LINES     the number of lines standard error must have
#   SAME_AS_ARGS            a second argument list whose standard output must be the same
#   STDOUT_TO               a file that takes standard output instead (such as /dev/full)
#   STDIN_FROM              a file that standard input reads (by default it is the caller's)
#   TOOL_ENV                NAME=VALUE set in the tool's environment
# The run itself is tool_run.cmake's.

include(${CMAKE_CURRENT_LIST_DIR}/tool_run.cmake)

run_tool("${ARGS}" out err exit_status)
set(seen "exit status ${exit_status}\n--- stdout\n${out}--- stderr\n${err}---")

if(DEFINED EXPECT_EXIT AND NOT exit_status STREQUAL EXPECT_EXIT)
  message(FATAL_ERROR "expected exit status ${EXPECT_EXIT}; got\n${seen}")
endif()
if(DEFINED EXPECT_STDOUT_FILE)
  file(READ ${EXPECT_STDOUT_FILE} expected)
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "standard output differs from ${EXPECT_STDOUT_FILE}:\n${expected}--- got\n${seen}")
  endif()
endif()
if(DEFINED EXPECT_STDOUT_REGEX AND NOT out MATCHES "${EXPECT_STDOUT_REGEX}")
  message(FATAL_ERROR "standard output does not match ${EXPECT_STDOUT_REGEX}; got\n${seen}")
endif()
if(DEFINED EXPECT_STDERR_REGEX AND NOT err MATCHES "${EXPECT_STDERR_REGEX}")
  message(FATAL_ERROR "standard error does not match ${EXPECT_STDERR_REGEX}; got\n${seen}")
endif()
if(DEFINED EXPECT_STDERR_LINES)
  string(REGEX MATCHALL "\n" newlines "${err}")
  list(LENGTH newlines line_count)
  if(NOT line_count EQUAL EXPECT_STDERR_LINES)
    message(FATAL_ERROR "expected ${EXPECT_STDERR_LINES} line(s) on standard error; got\n${seen}")
  endif()
endif()
if(DEFINED SAME_AS_ARGS)
  run_tool("${SAME_AS_ARGS}" other_out other_err other_exit)
  if(NOT out STREQUAL other_out OR NOT exit_status STREQUAL other_exit)
    message(FATAL_ERROR "the two runs differ:\n${seen}\n--- the other run (exit ${other_exit})\n${other_out}${other_err}")
  endif()
endif()
