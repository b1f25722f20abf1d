# What `cmake --install` lays out for a host program:
#
#   include/revcheck.h                the declaration of CheckRevision
#   Linux:   lib/librevcheck.so, lib/pkgconfig/revcheck.pc,
#            lib/cmake/revcheck/ (find_package(revcheck) gives revcheck::revcheck)
#   Windows: bin/revcheck.dll, lib/librevcheck.dll.a (MinGW import library),
#            lib/revcheck.lib (import library for MSVC's linker, from src/revcheck.def)
#   both:    bin/revcheck (the tool)
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/include/revcheck.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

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
  install(TARGETS revcheck
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES $<TARGET_LINKER_FILE_DIR:revcheck>/revcheck.lib DESTINATION ${CMAKE_INSTALL_LIBDIR})
else()
  install(TARGETS revcheck EXPORT revcheckTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  set(REVCHECK_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/revcheck)
  install(EXPORT revcheckTargets NAMESPACE revcheck:: DESTINATION ${REVCHECK_CONFIG_DIR})
  include(CMakePackageConfigHelpers)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/revcheckConfig.cmake.in
    ${PROJECT_BINARY_DIR}/revcheckConfig.cmake
    INSTALL_DESTINATION ${REVCHECK_CONFIG_DIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/revcheckConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/revcheckConfig.cmake ${PROJECT_BINARY_DIR}/revcheckConfigVersion.cmake
    DESTINATION ${REVCHECK_CONFIG_DIR})

  # The .pc file names its prefix relative to its own place, so that a tree
  # installed anywhere (cmake --install --prefix, or moved later) still works.
  file(RELATIVE_PATH REVCHECK_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" REVCHECK_PC_TO_PREFIX "${REVCHECK_PC_TO_PREFIX}")
  configure_file(${PROJECT_SOURCE_DIR}/revcheck.pc.in ${PROJECT_BINARY_DIR}/revcheck.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/revcheck.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
