# What `cmake --install` lays out for a host program:
#
#   include/revcheck.h                the C declarations
#   Linux:   LIBDIR/librevcheck.so, LIBDIR/pkgconfig/revcheck.pc,
#            LIBDIR/cmake/revcheck/ (find_package(revcheck) gives revcheck::revcheck),
#            where LIBDIR is the architecture's own folder, lib/i386-linux-gnu or
#            lib/x86_64-linux-gnu, so that one prefix holds both Linux builds
#   Windows: bin/revcheck.dll, lib/librevcheck.dll.a (MinGW import library),
#            lib/revcheck.lib (import library for MSVC's linker, from src/revcheck.def),
#            lib/pkgconfig/revcheck.pc and lib/cmake/revcheck/
#   both:    bin/revcheck (the tool), share/man/man1/revcheck.1, share/man/man3/revcheck.3
#            and a page for each function, share/man/man3/revcheck_*.3 and
#            CheckRevision.3 (those that revcheck.3 describes link to it)

# GNUInstallDirs picks the multiarch folder only for the prefix /usr; the
# toolchain files name the architecture, and any prefix gets its folder
# (also in a tree configured before, whose cache holds the plain "lib").
if(NOT WIN32 AND CMAKE_LIBRARY_ARCHITECTURE
   AND (NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} OR "$CACHE{CMAKE_INSTALL_LIBDIR}" STREQUAL "lib"))
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
      "Object code libraries (the architecture's own folder)" FORCE)
endif()
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/include/revcheck.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/revcheck.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# revcheck.3, a page for each function of the loaded files and memory, and a
# link page to revcheck.3 for each function it describes.
file(GLOB REVCHECK_MAN3_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.3)
install(FILES ${REVCHECK_MAN3_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

if(TARGET revcheck_tool)
  install(TARGETS revcheck_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(WIN32)
  # Both import libraries come from src/revcheck.def. The one the linker
  # writes beside the DLL names the function _CheckRevision, because the DLL
  # is linked with --kill-at; a caller compiled from revcheck.h (stdcall,
  # seven 4-byte arguments) looks for __imp__CheckRevision@28. dlltool's
  # --kill-at keeps that decorated symbol and imports it by the bare name
  # CheckRevision that the DLL exports. MinGW's ld and MSVC's linker both
  # accept this library; the MinGW one is replaced after every link.
  # (A 64-bit DLL has one calling convention and no decoration: its own
  # export file, src/revcheck64.def.)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(REVCHECK_DLLTOOL ${CMAKE_DLLTOOL} --input-def ${PROJECT_SOURCE_DIR}/src/revcheck64.def
        --dllname revcheck.dll --machine i386:x86-64)
  else()
    set(REVCHECK_DLLTOOL ${CMAKE_DLLTOOL} --input-def ${PROJECT_SOURCE_DIR}/src/revcheck.def
        --dllname revcheck.dll --kill-at --machine i386)
  endif()
  # dlltool names the library's internal symbols after the output path:
  # run it in the build directory with plain names.
  add_custom_command(TARGET revcheck POST_BUILD
    COMMAND ${REVCHECK_DLLTOOL} --output-lib revcheck.lib
    COMMAND ${REVCHECK_DLLTOOL} --output-lib $<TARGET_LINKER_FILE_NAME:revcheck>
    WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:revcheck>
    COMMENT "Making the import libraries of revcheck.dll from src/revcheck.def"
    VERBATIM)
  install(FILES $<TARGET_LINKER_FILE_DIR:revcheck>/revcheck.lib DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# The shared library alone is the component "library", which the packages
# install (stripped) to take the file from.
install(TARGETS revcheck EXPORT revcheckTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(REVCHECK_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/revcheck)
install(EXPORT revcheckTargets NAMESPACE revcheck:: DESTINATION ${REVCHECK_CONFIG_DIR})
include(CMakePackageConfigHelpers)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/revcheckConfig.cmake.in
  ${PROJECT_BINARY_DIR}/revcheckConfig.cmake
  INSTALL_DESTINATION ${REVCHECK_CONFIG_DIR})
# The version file also refuses a build of the other pointer size, so that a
# 64-bit project never takes the 32-bit package from a shared prefix.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/revcheckConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/revcheckConfig.cmake ${PROJECT_BINARY_DIR}/revcheckConfigVersion.cmake
  DESTINATION ${REVCHECK_CONFIG_DIR})

# The .pc file's description names the build's machine: the processor's own
# name where the portable engine runs every step (aarch64, s390x).
if(NOT REVCHECK_RUNS_GENERATED_CODE)
  set(REVCHECK_PC_MACHINE "${CMAKE_SYSTEM_PROCESSOR}")
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(REVCHECK_PC_MACHINE "x86-64")
else()
  set(REVCHECK_PC_MACHINE "32-bit x86")
endif()
if(WIN32)
  string(PREPEND REVCHECK_PC_MACHINE "Windows, ")
else()
  string(PREPEND REVCHECK_PC_MACHINE "Linux, ")
endif()
# The .pc file names its prefix relative to its own place, so that a tree
# installed anywhere (cmake --install --prefix, or moved later) still works.
file(RELATIVE_PATH REVCHECK_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" REVCHECK_PC_TO_PREFIX "${REVCHECK_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/revcheck.pc.in ${PROJECT_BINARY_DIR}/revcheck.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/revcheck.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
