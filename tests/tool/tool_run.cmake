# One run of the revcheck tool, for the scripts that check what it did
# (run_tool.cmake, check_refusals.cmake):
#
#   run_tool(ARGS_TEXT OUT_VAR ERR_VAR EXIT_VAR)
#
# ARGS_TEXT holds the arguments separated by "::" (formulas hold spaces and
# "|"). It reads TOOL and EMULATOR, and STDOUT_TO, STDIN_FROM and TOOL_ENV
# where they are set (run_tool.cmake says what each means). Line ends come
# back without carriage returns, as the Windows tool writes CRLF to a
# text-mode standard output, and standard error without what the emulator's
# wrapper said about an ended and retried run (scripts/run-bounded), which
# is shown instead.
function(run_tool args_text out_var err_var exit_var)
  string(REPLACE "::" ";" args "${args_text}")
  set(input)
  if(DEFINED STDIN_FROM)
    set(input INPUT_FILE ${STDIN_FROM})
  endif()
  set(env_prefix "")
  if(DEFINED TOOL_ENV)
    set(env_prefix ${CMAKE_COMMAND} -E env ${TOOL_ENV})
  endif()
  if(DEFINED STDOUT_TO)
    execute_process(COMMAND ${env_prefix} ${EMULATOR} ${TOOL} ${args} ${input}
      OUTPUT_FILE ${STDOUT_TO} ERROR_VARIABLE err RESULT_VARIABLE exit_status)
    set(out "")
  else()
    execute_process(COMMAND ${env_prefix} ${EMULATOR} ${TOOL} ${args} ${input}
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE exit_status)
  endif()
  string(REPLACE "\r" "" out "${out}")
  string(REPLACE "\r" "" err "${err}")
  # What the emulator's wrapper said about an ended and retried run
  # (scripts/run-bounded) is shown, not compared.
  string(REGEX MATCHALL "run-bounded: [^\n]*\n" notes "${err}")
  string(REGEX REPLACE "run-bounded: [^\n]*\n" "" err "${err}")
  if(notes)
    string(JOIN "" notes ${notes})
    message(STATUS "${notes}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
  set(${exit_var} "${exit_status}" PARENT_SCOPE)
endfunction()
