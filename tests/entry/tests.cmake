# The Windows host module from a deep folder: entry_tests copied to a path of
# more than 260 characters and run there with only the test that checks what
# it measures as its own module (host_module_windows_test.cpp).
if(WIN32 AND TARGET entry_tests)
  add_test(NAME entry_long_module_path
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:entry_tests> -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
            -DDEEP=${PROJECT_BINARY_DIR}/test-scratch/long-module-path
            -P ${CMAKE_CURRENT_LIST_DIR}/run_from_deep_folder.cmake)
  set_tests_properties(entry_long_module_path PROPERTIES
    ENVIRONMENT "REVCHECK_SOURCE_DIR=${PROJECT_SOURCE_DIR};REVCHECK_BINARY_DIR=${PROJECT_BINARY_DIR};REVCHECK_DEEP_HOST=1;REVCHECK_RUN=short"
    TIMEOUT 300)
endif()
