# Installs the 32-bit and the 64-bit Linux build into one prefix, then builds
# a 32-bit and a 64-bit C host against it with pkg-config and the README's
# rpath flags, and runs each with no LD_LIBRARY_PATH: each must load its own
# build's library from the prefix and print the installed tool's lines
# (cmake -P). Variables: BUILD_32, BUILD_64, SOURCE_DIR, WORK, SAMPLE,
# C_COMPILER and C_FLAGS (the 64-bit build's; the 32-bit host is built with
# the 32-bit build's own compiler and flags, read from its build tree).
set(prefix ${WORK}/prefix)
set(formula "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B")
set(files ${SAMPLE}/one.dll ${SAMPLE}/file2.bin ${SAMPLE}/file3.bin)
set(WINDOWS 0)
set(C_COMPILER_64 ${C_COMPILER})
set(EMULATOR "")
include(${CMAKE_CURRENT_LIST_DIR}/install_steps.cmake)

if(NOT EXISTS ${BUILD_32}/librevcheck.so)
  # The test's SKIP_REGULAR_EXPRESSION reads this as skipped.
  message(FATAL_ERROR "skipped: no 32-bit build in ${BUILD_32} (make linux builds it)")
endif()

# A cache line such as "CMAKE_C_COMPILER:FILEPATH=/usr/bin/gcc".
function(cached_value build name out)
  file(STRINGS ${build}/CMakeCache.txt line REGEX "^${name}:[A-Z]+=")
  string(REGEX REPLACE "^[^=]*=" "" value "${line}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
cached_value(${BUILD_32} CMAKE_C_FLAGS flags_32)
# The compiler a toolchain file names (the i686 cross compiler) is not in the
# cache: CMake records it with the compiler's other facts.
file(GLOB compiler_files ${BUILD_32}/CMakeFiles/*/CMakeCCompiler.cmake)
list(GET compiler_files 0 compiler_file)
file(STRINGS ${compiler_file} line REGEX "^set\\(CMAKE_C_COMPILER \"")
string(REGEX REPLACE "^set\\(CMAKE_C_COMPILER \"([^\"]*)\"\\)$" "\\1" compiler_32 "${line}")
if(NOT compiler_32)
  message(FATAL_ERROR "no C compiler recorded in ${compiler_file}")
endif()

file(REMOVE_RECURSE ${WORK})
run(${CMAKE_COMMAND} --install ${BUILD_32} --prefix ${prefix})
run(${CMAKE_COMMAND} --install ${BUILD_64} --prefix ${prefix})

foreach(arch i386-linux-gnu x86_64-linux-gnu)
  if(arch STREQUAL "i386-linux-gnu")
    set(C_COMPILER ${compiler_32})
    separate_arguments(flags UNIX_COMMAND "${flags_32}")
  else()
    set(C_COMPILER ${C_COMPILER_64})
    separate_arguments(flags UNIX_COMMAND "${C_FLAGS}")
  endif()
  set(host ${WORK}/host_${arch})
  build_pkgconfig_host(${prefix}/lib/${arch}/pkgconfig "${flags}" host.c ${host})
  check_host(${host} --unset=LD_LIBRARY_PATH)
  # The loader found the library of the host's own architecture in the prefix.
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ldd ${host})
  if(NOT run_output MATCHES "librevcheck[^\n]* => ${prefix}/lib/${arch}/")
    message(FATAL_ERROR "${host} does not load the prefix's lib/${arch} library:\n${run_output}")
  endif()
endforeach()
