# The shared library as a host sees it. exports_tests (the GoogleTest program
# of this folder) loads the built library at run time; the two scripts read
# its export and import tables with the toolchain's binary tools.
if(TARGET exports_tests)
  add_dependencies(exports_tests revcheck)
  if(NOT WIN32)
    target_link_libraries(exports_tests PRIVATE ${CMAKE_DL_LIBS})
  endif()
endif()

if(WIN32)
  # The toolchain's own objdump reads the DLL of its build: i386 or x86-64.
  if(CMAKE_OBJDUMP)
    set(REVCHECK_OBJDUMP ${CMAKE_OBJDUMP})
  else()
    find_program(REVCHECK_OBJDUMP NAMES i686-w64-mingw32-objdump objdump REQUIRED)
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(revcheck_dll_format pei-x86-64)
  else()
    set(revcheck_dll_format pei-i386)
  endif()
  add_test(NAME exports_dll_tables
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:revcheck> -DOBJDUMP=${REVCHECK_OBJDUMP}
            -DFORMAT=${revcheck_dll_format} -P ${CMAKE_CURRENT_LIST_DIR}/check_dll_tables.cmake)
else()
  find_program(REVCHECK_NM NAMES nm REQUIRED)
  # readelf reads the ELF files of every processor.
  find_program(REVCHECK_READELF NAMES readelf REQUIRED)
  add_test(NAME exports_so_symbols
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:revcheck> -DNM=${REVCHECK_NM} -DREADELF=${REVCHECK_READELF}
            -P ${CMAKE_CURRENT_LIST_DIR}/check_so_symbols.cmake)
endif()

# The shipped files lack the platform layer's test hooks, which the tests'
# library has. The toolchain's nm reads the files of its build.
if(CMAKE_NM)
  set(REVCHECK_HOOKS_NM ${CMAKE_NM})
else()
  find_program(REVCHECK_HOOKS_NM NAMES nm REQUIRED)
endif()
set(revcheck_shipped $<TARGET_FILE:revcheck> $<TARGET_FILE:revcheck_core>)
if(TARGET revcheck_tool)
  list(APPEND revcheck_shipped $<TARGET_FILE:revcheck_tool>)
endif()
add_test(NAME exports_no_test_hooks
  COMMAND ${CMAKE_COMMAND} -DNM=${REVCHECK_HOOKS_NM} "-DSHIPPED=${revcheck_shipped}"
          -DTESTED=$<TARGET_FILE:revcheck_test_core> -P ${CMAKE_CURRENT_LIST_DIR}/check_test_hooks.cmake)
