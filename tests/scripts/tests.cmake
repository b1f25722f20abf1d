# The developer scripts that the emulated suites run through, and the tests'
# helper over them (check_scripts.py), once: they are the same for every build.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT CMAKE_CROSSCOMPILING_EMULATOR
   AND NOT REVCHECK_SANITIZE)
  add_test(NAME developer_scripts
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_scripts.py
                   ${PROJECT_SOURCE_DIR}/scripts ${PROJECT_BINARY_DIR}/tests/scripts/work)
  set_tests_properties(developer_scripts PROPERTIES TIMEOUT 120)
endif()
