# cmake --install into a scratch prefix, then a tiny C host built against the
# installed tree alone and run on the sample (under Wine in the Windows builds;
# in the emulated ones cross-compiled and run under qemu).
if(NOT TARGET revcheck_tool)
  return()
endif()
if(WIN32)
  set(INSTALL_TEST_WINDOWS 1)
else()
  set(INSTALL_TEST_WINDOWS 0)
endif()
set(INSTALL_TEST_MSVC_TOOLS "")
if(WIN32)
  find_program(REVCHECK_CLANG NAMES clang-14 clang)
  find_program(REVCHECK_LLD_LINK NAMES lld-link-14 lld-link)
  if(REVCHECK_CLANG AND REVCHECK_LLD_LINK)
    set(INSTALL_TEST_MSVC_TOOLS -DCLANG=${REVCHECK_CLANG} -DLLD_LINK=${REVCHECK_LLD_LINK})
  endif()
endif()
# The hosts are compiled with the build's own compiler and C flags (the i686
# cross compiler for the 32-bit Linux build). A sanitizer build installs a library that needs the
# sanitizer runtime first: the host is built with the sanitizers too.
set(INSTALL_TEST_HOST_FLAGS "${CMAKE_C_FLAGS}")
if(REVCHECK_SANITIZE)
  string(APPEND INSTALL_TEST_HOST_FLAGS " -fsanitize=address,undefined")
endif()
add_test(NAME install_tree COMMAND ${CMAKE_COMMAND}
  -DBUILD_DIR=${PROJECT_BINARY_DIR}
  -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
  -DWORK=${PROJECT_BINARY_DIR}/tests/install/work
  -DWINDOWS=${INSTALL_TEST_WINDOWS}
  -DSAMPLE=${PROJECT_BINARY_DIR}/tests/tool/sample
  "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
  -DC_COMPILER=${CMAKE_C_COMPILER}
  -DTOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DPOINTER_SIZE=${CMAKE_SIZEOF_VOID_P}
  -DPROCESSOR=${CMAKE_SYSTEM_PROCESSOR}
  -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
  "-DHOST_FLAGS=${INSTALL_TEST_HOST_FLAGS}"
  "-DREADELF=${CMAKE_READELF}"
  ${INSTALL_TEST_MSVC_TOOLS}
  -P ${CMAKE_CURRENT_LIST_DIR}/check_install.cmake)
# Its emulated runs are small hosts and the tool on the sample: short runs.
set_tests_properties(install_tree PROPERTIES FIXTURES_REQUIRED tool_sample TIMEOUT 300
                     ENVIRONMENT REVCHECK_RUN=short)

# One prefix holding both Linux builds: the 32-bit tree of the linux-x86
# preset's directory beside this 64-bit one.
# Only the x86-64 build has a 32-bit build beside it.
if(NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT REVCHECK_SANITIZE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(REVCHECK_32BIT_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/linux-x86 CACHE PATH
      "The 32-bit build tree installed beside this one by the shared-prefix test")
  add_test(NAME install_shared_prefix COMMAND ${CMAKE_COMMAND}
    -DBUILD_32=${REVCHECK_32BIT_BUILD_DIR}
    -DBUILD_64=${PROJECT_BINARY_DIR}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DWORK=${PROJECT_BINARY_DIR}/tests/install/shared
    -DSAMPLE=${PROJECT_BINARY_DIR}/tests/tool/sample
    -DC_COMPILER=${CMAKE_C_COMPILER}
    "-DC_FLAGS=${CMAKE_C_FLAGS}"
    -P ${CMAKE_CURRENT_LIST_DIR}/check_shared_prefix.cmake)
  set_tests_properties(install_shared_prefix PROPERTIES FIXTURES_REQUIRED tool_sample TIMEOUT 300
    SKIP_REGULAR_EXPRESSION "skipped: no 32-bit build")
endif()
