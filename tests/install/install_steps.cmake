# Steps that the install tests share (included by their cmake -P scripts).
# They read the including script's prefix, files, formula, EMULATOR, WINDOWS,
# C_COMPILER and SOURCE_DIR.

# Runs a command and fails the test on a non-zero exit; its standard output
# is left in run_output. What an emulator's wrapper said about an ended and
# retried run (scripts/run-bounded) is shown.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCHALL "run-bounded: [^\n]*\n" notes "${err}")
  if(notes)
    string(JOIN "" notes ${notes})
    message(STATUS "${notes}")
  endif()
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}\nfailed (${status}):\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The host's three lines must be those of the installed tool measuring the
# host's executable from outside, and hold the sample's version and stamp.
function(check_host host_exe env)
  run(${CMAKE_COMMAND} -E env ${env} ${EMULATOR} ${host_exe} ${files} ${formula})
  string(REPLACE "\r" "" host_out "${run_output}")
  if(WINDOWS)
    set(tool ${prefix}/bin/revcheck.exe)
  else()
    set(tool ${prefix}/bin/revcheck)
  endif()
  run(${EMULATOR} ${tool} --host ${host_exe} ${files} ${formula})
  string(REPLACE "\r" "" tool_out "${run_output}")
  if(NOT host_out STREQUAL tool_out)
    message(FATAL_ERROR "${host_exe} printed\n${host_out}but the tool printed\n${tool_out}")
  endif()
  if(NOT host_out MATCHES "^version   0x02000B2C\nstamp     one.dll 12/31/99 23:59:58 1500\nchecksum  0x[0-9A-F]+\n$")
    message(FATAL_ERROR "${host_exe} printed\n${host_out}")
  endif()
  message(STATUS "${host_exe}: ${host_out}")
endfunction()

# build_pkgconfig_host(PC_DIR FLAGS SOURCE OUTPUT): compiles SOURCE (a file of
# tests/install) with the flags
# that pkg-config gives for the revcheck.pc in PC_DIR alone, and the rpath
# that the README shows for a prefix outside the loader's path:
#   cc SOURCE $(pkg-config --cflags --libs revcheck) -Wl,-rpath,$(pkg-config --variable=libdir revcheck)
function(build_pkgconfig_host pc_dir flags source output)
  run(${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${pc_dir} pkg-config --cflags --libs revcheck)
  string(STRIP "${run_output}" link_flags)
  separate_arguments(link_flags UNIX_COMMAND "${link_flags}")
  run(${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${pc_dir} pkg-config --variable=libdir revcheck)
  string(STRIP "${run_output}" libdir)
  run(${C_COMPILER} ${flags} ${SOURCE_DIR}/tests/install/${source} ${link_flags} -Wl,-rpath,${libdir}
      -o ${output})
endfunction()
