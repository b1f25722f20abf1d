# The manual pages render as installed, without a warning of the formatter:
# one for each function of the header, and an entry in revcheck(1) for each
# option that --help names.
find_program(REVCHECK_MAN man)
if(REVCHECK_MAN AND NOT WIN32 AND TARGET revcheck_tool)
  file(GLOB revcheck_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.[13])
  add_test(NAME man_pages COMMAND ${CMAKE_COMMAND} -DMAN=${REVCHECK_MAN}
    "-DPAGES=${revcheck_man_pages}"
    -DWORK=${PROJECT_BINARY_DIR}/tests/man/work
    -DHEADER=${PROJECT_SOURCE_DIR}/include/revcheck.h
    -DTOOL=$<TARGET_FILE:revcheck_tool>
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    -P ${CMAKE_CURRENT_LIST_DIR}/check_man.cmake)
endif()
