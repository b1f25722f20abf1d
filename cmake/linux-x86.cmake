# 32-bit x86 Linux with Debian's i686 cross compiler (g++-i686-linux-gnu).
# Not the host gcc with -m32: that needs gcc-multilib, which Debian's cross
# compilers for the emulated builds conflict with. The GoogleTest, Capstone,
# Benchmark and sanitizer runtimes are the i386 ones from multiarch.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(REVCHECK_CROSS_TRIPLET i686-linux-gnu)
set(REVCHECK_CROSS_MULTIARCH i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
