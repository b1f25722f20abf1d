# Copies PROGRAM into a folder below DEEP whose path, with the program's
# name, is longer than 260 characters, and runs it there (through EMULATOR,
# when there is one) with the long-module-path test alone.
set(folder ${DEEP})
string(LENGTH "${folder}" length)
while(length LESS 230)
  set(folder "${folder}/deeper-folder")
  string(LENGTH "${folder}" length)
endwhile()
file(MAKE_DIRECTORY ${folder})
# A name long enough that the first 259 characters of the path end inside it.
string(REPEAT "x" 80 padding)
set(copy "${folder}/${padding}-host.exe")
file(COPY_FILE ${PROGRAM} ${copy})
execute_process(COMMAND ${EMULATOR} ${copy} --gtest_filter=HostModuleWindows.*
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE ${copy})
message("${output}")
# The test skips itself outside the deep folder: here it must have run.
if(NOT result EQUAL 0 OR NOT output MATCHES "PASSED  \\] 1 test" OR output MATCHES "SKIPPED")
  message(FATAL_ERROR "the copy in the deep folder did not pass: ${result}")
endif()
