# Linux with one of Debian's cross compilers (g++-<triplet>), included by the
# toolchain files after they set REVCHECK_CROSS_TRIPLET (the compiler's
# prefix) and REVCHECK_CROSS_MULTIARCH (Debian's name of the architecture's
# library directory). The compilers search /usr/include and
# /usr/lib/<multiarch> after their own trees, so libraries installed for the
# target from Debian's multiarch archive (libgtest-dev:<arch> and the like)
# are found as on a native build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${REVCHECK_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${REVCHECK_CROSS_TRIPLET}-g++)
set(CMAKE_ASM_COMPILER ${REVCHECK_CROSS_TRIPLET}-gcc)
set(CMAKE_LIBRARY_ARCHITECTURE ${REVCHECK_CROSS_MULTIARCH})
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${REVCHECK_CROSS_MULTIARCH}/pkgconfig:/usr/share/pkgconfig")
