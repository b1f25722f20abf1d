# Installs the build tree into a fresh prefix, builds the tiny C host of
# host.c against the installed files only, runs it on the sample, and compares
# what it prints with the installed tool measuring the host's own executable
# (cmake -P). Variables: BUILD_DIR, SOURCE_DIR, WORK, WINDOWS, SAMPLE,
# EMULATOR, C_COMPILER, HOST_FLAGS (C flags of the Linux hosts),
# TOOLCHAIN_FILE, POINTER_SIZE, LIBDIR (the build's library folder under the
# prefix), READELF; on Windows CLANG and LLD_LINK when found.
set(prefix ${WORK}/prefix)
set(formula "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B")
set(files ${SAMPLE}/one.dll ${SAMPLE}/file2.bin ${SAMPLE}/file3.bin)
separate_arguments(host_flags UNIX_COMMAND "${HOST_FLAGS}")

include(${CMAKE_CURRENT_LIST_DIR}/install_steps.cmake)

file(REMOVE_RECURSE ${WORK})
# As make install does it: stripped.
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --strip)

set(expected_files include/revcheck.h ${LIBDIR}/pkgconfig/revcheck.pc
    ${LIBDIR}/cmake/revcheck/revcheckConfig.cmake ${LIBDIR}/cmake/revcheck/revcheckConfigVersion.cmake
    share/man/man1/revcheck.1 share/man/man3/revcheck.3)
# A page (or a link page) for each function that the header declares.
file(STRINGS ${SOURCE_DIR}/include/revcheck.h declarations REGEX "^REVCHECK_API ")
foreach(line ${declarations})
  string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)\\(" _ "${line}")
  list(APPEND expected_files share/man/man3/${CMAKE_MATCH_1}.3)
endforeach()
if(WINDOWS)
  list(APPEND expected_files bin/revcheck.dll bin/revcheck.exe lib/librevcheck.dll.a lib/revcheck.lib)
else()
  list(APPEND expected_files ${LIBDIR}/librevcheck.so bin/revcheck)
endif()
foreach(f ${expected_files})
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "the installed tree lacks ${f}")
  endif()
endforeach()

# The installed library carries no debugging information, and the tool
# needs no Capstone library to start (it is linked in, or absent).
if(NOT WINDOWS AND READELF)
  run(${READELF} -S -W ${prefix}/${LIBDIR}/librevcheck.so)
  if(run_output MATCHES "\\.debug_info")
    message(FATAL_ERROR "the installed library keeps its debugging information:\n${run_output}")
  endif()
  run(${READELF} -d -W ${prefix}/bin/revcheck)
  if(NOT run_output MATCHES "\\(NEEDED\\)" OR run_output MATCHES "\\(NEEDED\\)[^\n]*capstone")
    message(FATAL_ERROR "the installed tool's dynamic section:\n${run_output}")
  endif()
endif()

# The .pc file names the build it describes: the emulated builds by their
# processor.
if(PROCESSOR MATCHES "^(aarch64|s390x)$")
  set(machine "${PROCESSOR}")
elseif(POINTER_SIZE EQUAL 8)
  set(machine "x86-64")
else()
  set(machine "32-bit x86")
endif()
file(READ ${prefix}/${LIBDIR}/pkgconfig/revcheck.pc pc)
if(NOT pc MATCHES "\nDescription: [^\n]*[ (]${machine}\\)")
  message(FATAL_ERROR "revcheck.pc of a ${machine} build says\n${pc}")
endif()

# The service host measures the sample with the service API from eight
# threads and prints the sample's checksum.
function(check_service_host host_exe env)
  run(${CMAKE_COMMAND} -E env ${env} ${EMULATOR} ${host_exe} ${SAMPLE}/host.bin ${SAMPLE}/file2.bin
      ${SAMPLE}/file3.bin ${formula})
  if(NOT run_output STREQUAL "checksum 0x44202C3E from 8 threads\n")
    message(FATAL_ERROR "${host_exe} printed\n${run_output}")
  endif()
  message(STATUS "${host_exe}: ${run_output}")
endfunction()

if(WINDOWS)
  # Against the MinGW import library, and against the one made for MSVC's
  # linker, which has to resolve the stdcall name __imp__CheckRevision@28
  # to the bare export CheckRevision.
  foreach(kind mingw msvc)
    file(MAKE_DIRECTORY ${WORK}/${kind})
    file(COPY ${prefix}/bin/revcheck.dll DESTINATION ${WORK}/${kind})
  endforeach()
  run(${C_COMPILER} -static-libgcc ${SOURCE_DIR}/tests/install/host.c -I${prefix}/include
      -L${prefix}/lib -lrevcheck -o ${WORK}/mingw/host.exe)
  run(${C_COMPILER} -static-libgcc ${SOURCE_DIR}/tests/install/host.c -I${prefix}/include
      ${prefix}/lib/revcheck.lib -o ${WORK}/msvc/host.exe)
  check_host(${WORK}/mingw/host.exe "")
  check_host(${WORK}/msvc/host.exe "")
  run(${C_COMPILER} -static -pthread ${SOURCE_DIR}/tests/install/service_host.c -I${prefix}/include
      -L${prefix}/lib -lrevcheck -lshell32 -o ${WORK}/mingw/service_host.exe)
  check_service_host(${WORK}/mingw/service_host.exe "")
  # The same host over a copy of the sample in a folder whose name lies
  # outside the ANSI code page: the service API takes its paths as UTF-8.
  # Wine reads the names of its command line in the locale's encoding, so
  # the run gets a UTF-8 one whatever the caller's is.
  set(unicode_sample "${WORK}/mingw/δείγμα-样本")
  file(MAKE_DIRECTORY "${unicode_sample}")
  file(COPY ${SAMPLE}/host.bin ${SAMPLE}/file2.bin ${SAMPLE}/file3.bin DESTINATION "${unicode_sample}")
  run(${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${EMULATOR} ${WORK}/mingw/service_host.exe "${unicode_sample}/host.bin"
      "${unicode_sample}/file2.bin" "${unicode_sample}/file3.bin" ${formula})
  if(NOT run_output STREQUAL "checksum 0x44202C3E from 8 threads\n")
    message(FATAL_ERROR "service_host.exe over a UTF-8 folder printed\n${run_output}")
  endif()

  # find_package(revcheck) with the MinGW toolchain. The toolchain searches
  # only its own root for packages, so the package's folder is named.
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK}/consumer
      -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -Drevcheck_DIR=${prefix}/${LIBDIR}/cmake/revcheck)
  run(${CMAKE_COMMAND} --build ${WORK}/consumer)
  file(COPY ${prefix}/bin/revcheck.dll DESTINATION ${WORK}/consumer)
  check_host(${WORK}/consumer/host.exe "")

  # revcheck.lib with an MSVC-compatible linker: an object compiled for the
  # MSVC target, linked by lld-link without any C runtime. lld-link, unlike
  # MSVC's linker, insists on /SAFESEH by default, which dlltool's objects do
  # not declare; a host that asks for /SAFESEH needs an import library made
  # by MSVC's own lib.exe from src/revcheck.def.
  if(CLANG AND LLD_LINK)
    if(POINTER_SIZE EQUAL 8)
      set(msvc_target x86_64-pc-windows-msvc)
      set(safeseh "")
    else()
      set(msvc_target i686-pc-windows-msvc)
      set(safeseh /safeseh:no)
    endif()
    file(MAKE_DIRECTORY ${WORK}/lld-link)
    file(COPY ${prefix}/bin/revcheck.dll DESTINATION ${WORK}/lld-link)
    run(${CLANG} --target=${msvc_target} -ffreestanding -O1 -c ${SOURCE_DIR}/tests/install/host_msvc.c
        -I${prefix}/include "-DREVCHECK_SAMPLE=\"${SAMPLE}\"" -o ${WORK}/lld-link/host.obj)
    run(${LLD_LINK} /entry:HostEntry /subsystem:console /nodefaultlib ${safeseh}
        /out:${WORK}/lld-link/host.exe ${WORK}/lld-link/host.obj ${prefix}/lib/revcheck.lib)
    run(${EMULATOR} ${WORK}/lld-link/host.exe)
    message(STATUS "${WORK}/lld-link/host.exe: CheckRevision through revcheck.lib gave the sample's results")
  endif()
else()
  # pkg-config, with only the installed tree on its path, and the rpath that
  # the README shows: the hosts start with no LD_LIBRARY_PATH.
  build_pkgconfig_host(${prefix}/${LIBDIR}/pkgconfig "${host_flags}" host.c ${WORK}/host_pkgconfig)
  check_host(${WORK}/host_pkgconfig --unset=LD_LIBRARY_PATH)
  build_pkgconfig_host(${prefix}/${LIBDIR}/pkgconfig "${host_flags};-pthread" service_host.c
                       ${WORK}/service_host_pkgconfig)
  check_service_host(${WORK}/service_host_pkgconfig --unset=LD_LIBRARY_PATH)

  # find_package(revcheck) and revcheck::revcheck.
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK}/consumer
      -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_C_FLAGS=${HOST_FLAGS}")
  run(${CMAKE_COMMAND} --build ${WORK}/consumer)
  check_host(${WORK}/consumer/host "")
  check_service_host(${WORK}/consumer/service_host "")
endif()
