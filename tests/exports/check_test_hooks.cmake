# The platform layer's test hooks (fault injection and the live counts of
# pages and views) are in the tests' build of the library alone: no file
# that is shipped (the shared library, the tool, the static library that the
# tool and the benchmarks link) names one of them in its symbol table, while
# the tests' library names every one. Each file must name AllocatePages, one
# of the functions in which the hooks sit: a table without the library's
# internal names could not show what it lacks.
# cmake -DNM=<nm> -DSHIPPED=<file;...> -DTESTED=<file> -P check_test_hooks.cmake
cmake_minimum_required(VERSION 3.20)

set(hooks InjectFault InjectExecutionRefusal ResetFaults platformFaults)

# The names (demangled: "InjectFault(PlatformOperation)") that a file's
# symbol table holds, of the hooks', defined or referenced, in hooks_found.
function(find_hooks file)
  execute_process(COMMAND ${NM} -C ${file} OUTPUT_VARIABLE symbols ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${file}: ${err}")
  endif()
  # A symbol line ends in the name; a function's name is followed by its
  # parameters. A 32-bit Windows file puts an underscore before it.
  if(NOT symbols MATCHES "[ _]AllocatePages\\(")
    message(FATAL_ERROR "${file} has no symbol table of the library's internal names: it cannot show what it lacks")
  endif()
  set(found)
  foreach(hook ${hooks})
    if(symbols MATCHES "[ _]${hook}(\\(|\n)")
      list(APPEND found ${hook})
    endif()
  endforeach()
  set(hooks_found "${found}" PARENT_SCOPE)
endfunction()

foreach(file ${SHIPPED})
  find_hooks(${file})
  if(hooks_found)
    message(FATAL_ERROR "${file} is shipped, yet has the test hooks ${hooks_found}")
  endif()
endforeach()

find_hooks(${TESTED})
if(NOT hooks_found STREQUAL hooks)
  message(FATAL_ERROR "the tests' library ${TESTED} has the hooks '${hooks_found}', not all of ${hooks}")
endif()
message(STATUS "no test hook in ${SHIPPED}; ${TESTED} has ${hooks}")
