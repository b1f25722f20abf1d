# Installs the 32-bit and the 64-bit Linux build into one prefix, then builds
# a 32-bit and a 64-bit C host against it with pkg-config and the README's
# rpath flags, and runs each with no LD_LIBRARY_PATH: each must load its own
# build's library from the prefix and print the installed tool's lines
# (cmake -P). Variables: BUILD_32, BUILD_64, SOURCE_DIR, WORK, SAMPLE,
# C_COMPILER.
set(prefix ${WORK}/prefix)
set(formula "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B")
set(files ${SAMPLE}/one.dll ${SAMPLE}/file2.bin ${SAMPLE}/file3.bin)
set(WINDOWS 0)
set(EMULATOR "")
include(${CMAKE_CURRENT_LIST_DIR}/install_steps.cmake)

if(NOT EXISTS ${BUILD_32}/librevcheck.so)
  # The test's SKIP_REGULAR_EXPRESSION reads this as skipped.
  message(FATAL_ERROR "skipped: no 32-bit build in ${BUILD_32} (make linux builds it)")
endif()

file(REMOVE_RECURSE ${WORK})
run(${CMAKE_COMMAND} --install ${BUILD_32} --prefix ${prefix})
run(${CMAKE_COMMAND} --install ${BUILD_64} --prefix ${prefix})

foreach(kind "i386-linux-gnu;-m32" "x86_64-linux-gnu;-m64")
  list(GET kind 0 arch)
  list(GET kind 1 flag)
  set(host ${WORK}/host_${arch})
  build_pkgconfig_host(${prefix}/lib/${arch}/pkgconfig "${flag}" host.c ${host})
  check_host(${host} --unset=LD_LIBRARY_PATH)
  # The loader found the library of the host's own architecture in the prefix.
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ldd ${host})
  if(NOT run_output MATCHES "librevcheck[^\n]* => ${prefix}/lib/${arch}/")
    message(FATAL_ERROR "${host} does not load the prefix's lib/${arch} library:\n${run_output}")
  endif()
endforeach()
