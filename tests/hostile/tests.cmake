# Valgrind's memcheck over the end-to-end tests of hostile input (and the
# entry's own tests), Linux build only: the sanitizer build has its own
# checks, and the two do not mix. --smc-check=all because the runner writes
# the tail jumps of code that may already have run. Not under an emulator:
# the host's valgrind runs the host's programs only.
if(NOT WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "No valgrind tests on ${CMAKE_SYSTEM_PROCESSOR}: the programs run under ${CMAKE_CROSSCOMPILING_EMULATOR}")
elseif(NOT WIN32 AND NOT REVCHECK_SANITIZE)
  find_program(VALGRIND_PROGRAM valgrind)
  if(VALGRIND_PROGRAM)
    set(valgrind_command ${VALGRIND_PROGRAM} --error-exitcode=1 --smc-check=all --leak-check=no -q)
    add_test(NAME hostile_tests_valgrind COMMAND ${valgrind_command} $<TARGET_FILE:hostile_tests>
      --gtest_filter=HostilePaths.*:HostilePe*:HostileFormula.Refused*:HostileFormula.Null*:FuzzRegressions.*:-*Sparse*)
    set(valgrind_tests hostile_tests_valgrind)
    if(TARGET entry_tests)
      add_test(NAME entry_tests_valgrind COMMAND ${valgrind_command} $<TARGET_FILE:entry_tests>)
      list(APPEND valgrind_tests entry_tests_valgrind)
    endif()
    set_tests_properties(${valgrind_tests} PROPERTIES
      ENVIRONMENT "REVCHECK_SOURCE_DIR=${PROJECT_SOURCE_DIR};REVCHECK_BINARY_DIR=${PROJECT_BINARY_DIR}"
      TIMEOUT 900)
  endif()
endif()
