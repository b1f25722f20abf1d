# Installs the build tree into a fresh prefix, builds the tiny C host of
# host.c against the installed files only, runs it on the sample, and compares
# what it prints with the installed tool measuring the host's own executable
# (cmake -P). Variables: BUILD_DIR, SOURCE_DIR, WORK, WINDOWS, SAMPLE,
# EMULATOR, C_COMPILER, HOST_FLAGS (C flags of the Linux hosts),
# TOOLCHAIN_FILE, POINTER_SIZE; on Windows CLANG and LLD_LINK when found.
set(prefix ${WORK}/prefix)
set(formula "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B")
set(files ${SAMPLE}/one.dll ${SAMPLE}/file2.bin ${SAMPLE}/file3.bin)
separate_arguments(host_flags UNIX_COMMAND "${HOST_FLAGS}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}\nfailed (${status}):\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

if(WINDOWS)
  set(expected_files include/revcheck.h bin/revcheck.dll bin/revcheck.exe lib/librevcheck.dll.a lib/revcheck.lib)
else()
  set(expected_files include/revcheck.h lib/librevcheck.so bin/revcheck lib/pkgconfig/revcheck.pc
      lib/cmake/revcheck/revcheckConfig.cmake lib/cmake/revcheck/revcheckConfigVersion.cmake)
endif()
foreach(f ${expected_files})
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "the installed tree lacks ${f}")
  endif()
endforeach()

# The host's three lines must be those of the installed tool measuring the
# host's executable from outside, and hold the sample's version and stamp.
function(check_host host_exe env)
  run(${CMAKE_COMMAND} -E env ${env} ${EMULATOR} ${host_exe} ${files} ${formula})
  string(REPLACE "\r" "" host_out "${run_output}")
  if(WINDOWS)
    set(tool ${prefix}/bin/revcheck.exe)
  else()
    set(tool ${prefix}/bin/revcheck)
  endif()
  run(${EMULATOR} ${tool} --host ${host_exe} ${files} ${formula})
  string(REPLACE "\r" "" tool_out "${run_output}")
  if(NOT host_out STREQUAL tool_out)
    message(FATAL_ERROR "${host_exe} printed\n${host_out}but the tool printed\n${tool_out}")
  endif()
  if(NOT host_out MATCHES "^version   0x02000B2C\nstamp     one.dll 12/31/99 23:59:58 1500\nchecksum  0x[0-9A-F]+\n$")
    message(FATAL_ERROR "${host_exe} printed\n${host_out}")
  endif()
  message(STATUS "${host_exe}: ${host_out}")
endfunction()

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
      -L${prefix}/lib -lrevcheck -o ${WORK}/mingw/service_host.exe)
  check_service_host(${WORK}/mingw/service_host.exe "")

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
  # pkg-config, with only the installed tree on its path.
  run(${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${prefix}/lib/pkgconfig pkg-config --cflags --libs revcheck)
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${C_COMPILER} ${host_flags} ${SOURCE_DIR}/tests/install/host.c ${flags} -o ${WORK}/host_pkgconfig)
  check_host(${WORK}/host_pkgconfig LD_LIBRARY_PATH=${prefix}/lib)
  run(${C_COMPILER} ${host_flags} -pthread ${SOURCE_DIR}/tests/install/service_host.c ${flags}
      -o ${WORK}/service_host_pkgconfig)
  check_service_host(${WORK}/service_host_pkgconfig LD_LIBRARY_PATH=${prefix}/lib)

  # find_package(revcheck) and revcheck::revcheck.
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK}/consumer
      -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_C_FLAGS=${HOST_FLAGS}")
  run(${CMAKE_COMMAND} --build ${WORK}/consumer)
  check_host(${WORK}/consumer/host "")
  check_service_host(${WORK}/consumer/service_host "")
endif()
