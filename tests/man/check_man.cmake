# Renders each page with man -l and fails on any warning of the formatter or
# on a page without its NAME and SYNOPSIS sections (cmake -P). Variables:
# MAN (the man program), PAGES (the pages, ;-separated).
foreach(page ${PAGES})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 MAN_KEEP_FORMATTING=
                          ${MAN} --warnings -E UTF-8 -l ${page}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "man -l ${page} (${status}) warned:\n${err}")
  endif()
  foreach(section NAME SYNOPSIS DESCRIPTION "SEE ALSO")
    if(NOT out MATCHES "\n${section}\n")
      message(FATAL_ERROR "${page} renders without a ${section} section:\n${out}")
    endif()
  endforeach()
  message(STATUS "${page}: renders without warnings")
endforeach()
