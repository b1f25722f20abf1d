# The manual pages render without a warning of the formatter.
find_program(REVCHECK_MAN man)
if(REVCHECK_MAN AND NOT WIN32)
  file(GLOB revcheck_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.[13])
  add_test(NAME man_pages COMMAND ${CMAKE_COMMAND} -DMAN=${REVCHECK_MAN}
    "-DPAGES=${revcheck_man_pages}"
    -P ${CMAKE_CURRENT_LIST_DIR}/check_man.cmake)
endif()
