# The manual pages, as `man` shows them once installed (cmake -P):
# - each page renders by its name from a tree laid out as share/man, without
#   a warning of the formatter, with its NAME, SYNOPSIS, DESCRIPTION and SEE
#   ALSO sections (a link page, `.so man3/revcheck.3`, renders the page it
#   names, as man resolves it only inside such a tree);
# - every public function of the header has a page of its own or a link page,
#   whose rendered NAME names the function;
# - every option that the tool's --help names has its entry under OPTIONS of
#   revcheck(1).
# Variables: MAN (the man program), PAGES (the pages, ;-separated), WORK (a
# scratch folder), HEADER (include/revcheck.h), TOOL (the tool, run through
# EMULATOR when set).
file(REMOVE_RECURSE ${WORK})
foreach(page ${PAGES})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\." "" section ${name})
  file(COPY ${page} DESTINATION ${WORK}/man${section})
endforeach()

# render(SECTION NAME): the rendered text in rendered_text.
function(render section name)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 MAN_KEEP_FORMATTING=
                          ${MAN} --warnings -E UTF-8 -M ${WORK} ${section} ${name}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "man ${section} ${name} (${status}) warned:\n${err}")
  endif()
  set(rendered_text "${out}" PARENT_SCOPE)
endfunction()

foreach(page ${PAGES})
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "^(.*)\\.([0-9])$" _ ${name})
  set(topic ${CMAKE_MATCH_1})
  set(section ${CMAKE_MATCH_2})
  render(${section} ${topic})
  foreach(heading NAME SYNOPSIS DESCRIPTION "SEE ALSO")
    if(NOT rendered_text MATCHES "\n${heading}\n")
      message(FATAL_ERROR "${name} renders without a ${heading} section:\n${rendered_text}")
    endif()
  endforeach()
  set(text_${topic}_${section} "${rendered_text}")
  message(STATUS "${name}: renders without warnings")
endforeach()

# The functions of the header: each line that declares one begins with
# REVCHECK_API and names it before its parenthesis.
file(STRINGS ${HEADER} declarations REGEX "^REVCHECK_API ")
set(functions "")
foreach(line ${declarations})
  if(NOT line MATCHES "([A-Za-z_][A-Za-z0-9_]*)\\(")
    message(FATAL_ERROR "no function name in ${HEADER}'s line: ${line}")
  endif()
  list(APPEND functions ${CMAKE_MATCH_1})
endforeach()
if(NOT functions MATCHES "CheckRevision" OR NOT functions MATCHES "revcheck_skip_name")
  message(FATAL_ERROR "${HEADER} declares only: ${functions}")
endif()
foreach(function ${functions})
  if(NOT DEFINED text_${function}_3)
    message(FATAL_ERROR "${function} of ${HEADER} has no manual page ${function}.3")
  endif()
  string(REGEX MATCH "\nNAME\n[^\n]*(\n [^\n]*)*" name_section "${text_${function}_3}")
  string(REGEX REPLACE "[ \n]+" " " name_section "${name_section}")
  if(NOT name_section MATCHES "[ ,]${function}[ ,]")
    message(FATAL_ERROR "man 3 ${function} shows a page whose NAME does not name it:${name_section}")
  endif()
endforeach()
list(LENGTH functions count)
message(STATUS "each of the ${count} functions of the header has its page")

# The options of --help, each with its entry (a line of its own, indented
# seven columns) under OPTIONS of revcheck(1).
execute_process(COMMAND ${EMULATOR} ${TOOL} --help RESULT_VARIABLE status OUTPUT_VARIABLE help)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed (${status})")
endif()
string(REGEX MATCHALL "--[a-z][a-z-]*[a-z]" help_options "${help}")
list(REMOVE_DUPLICATES help_options)
string(REGEX MATCH "\nOPTIONS\n.*\n[A-Z][A-Z ]+\n" options_section "${text_revcheck_1}")
foreach(option ${help_options})
  if(NOT options_section MATCHES "\n       ${option}( |\n)")
    message(FATAL_ERROR "revcheck(1) has no entry for ${option} under OPTIONS, which --help names:\n${options_section}")
  endif()
endforeach()
message(STATUS "revcheck(1) documents each option of --help: ${help_options}")
