# The 64-bit builds against the 32-bit one: the same generated formulas and
# files through both tools, whose --json output must be identical. The
# 32-bit tree is found through REVCHECK_REFERENCE_BUILD_DIR (by default the
# linux-x86 preset's directory, for the 64-bit Windows build the windows-x86
# one); without it the test reports itself skipped. The emulated builds
# (linux-arm64, linux-s390x: the portable engine, the second little-endian
# and the second big-endian) run their tool under qemu, with fewer formulas.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND TARGET revcheck_tool AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT WIN32)
  set(REVCHECK_REFERENCE_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/linux-x86 CACHE PATH
      "A 32-bit build tree whose tool the cross-build test compares with")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(cross_build_runs --emulator ${CMAKE_CROSSCOMPILING_EMULATOR} --count 400)
  else()
    set(cross_build_runs --count 2000)
  endif()
  if(NOT (REVCHECK_TOOL_CAPSTONE_LINKED AND REVCHECK_TOOL_CAPSTONE_INCLUDE_DIR))
    list(APPEND cross_build_runs --without-disassembly)
  endif()
  add_test(NAME tool_matches_32bit_build
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/compare_builds.py
                   $<TARGET_FILE:revcheck_tool> ${REVCHECK_REFERENCE_BUILD_DIR}/tools/revcheck
                   ${cross_build_runs} --seed 20261222 --workdir ${CMAKE_BINARY_DIR}/cross-build)
  set_tests_properties(tool_matches_32bit_build PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
endif()

# The same between the two Windows builds, each under its own Wine: the 64-bit
# tool under wine64-run, the 32-bit one of the windows-x86 preset's directory
# under wine-run. Every run starts a Wine process, so fewer formulas.
if(Python3_Interpreter_FOUND AND TARGET revcheck_tool AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND WIN32)
  set(REVCHECK_REFERENCE_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/windows-x86 CACHE PATH
      "A 32-bit build tree whose tool the cross-build test compares with")
  add_test(NAME tool_matches_32bit_build
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/compare_builds.py
                   $<TARGET_FILE:revcheck_tool> ${REVCHECK_REFERENCE_BUILD_DIR}/tools/revcheck.exe
                   --emulator ${CMAKE_CROSSCOMPILING_EMULATOR}
                   --reference-emulator ${PROJECT_SOURCE_DIR}/scripts/wine-run
                   --count 150 --seed 20261222 --workdir ${CMAKE_BINARY_DIR}/cross-build)
  set_tests_properties(tool_matches_32bit_build PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
endif()
