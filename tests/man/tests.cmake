# The manual pages render without a warning of the formatter.
find_program(REVCHECK_MAN man)
if(REVCHECK_MAN AND NOT WIN32)
  add_test(NAME man_pages COMMAND ${CMAKE_COMMAND} -DMAN=${REVCHECK_MAN}
    "-DPAGES=${PROJECT_SOURCE_DIR}/docs/man/revcheck.1;${PROJECT_SOURCE_DIR}/docs/man/revcheck.3"
    -P ${CMAKE_CURRENT_LIST_DIR}/check_man.cmake)
endif()
