# 32-bit x86 Linux with clang 14, for the libFuzzer targets (the i386
# libFuzzer and sanitizer runtimes come with Debian's libclang-rt-14-dev).
# --target, not -m32: the C and C++ libraries are those of the i686 cross
# compiler (g++-i686-linux-gnu), as for the linux-x86 build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_ASM_COMPILER clang-14)
set(CMAKE_C_FLAGS_INIT "--target=i686-linux-gnu")
set(CMAKE_CXX_FLAGS_INIT "--target=i686-linux-gnu")
set(CMAKE_ASM_FLAGS_INIT "--target=i686-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT "--target=i686-linux-gnu")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
