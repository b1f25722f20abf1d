# s390x Linux, big-endian, with Debian's g++-s390x-linux-gnu, the tests run
# under qemu-s390x. Debian's s390x packages cannot be installed beside the
# amd64 ones (the security archive no longer carries s390x, so the libc6
# versions differ): everything comes from the cross compiler's own tree,
# /usr/s390x-linux-gnu, and GoogleTest is built from Debian's googletest
# sources (REVCHECK_GTEST_FROM_SOURCE, set by the preset).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(REVCHECK_CROSS_TRIPLET s390x-linux-gnu)
set(REVCHECK_CROSS_MULTIARCH s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages anywhere: the install test's host finds the installed library by
# CMAKE_PREFIX_PATH.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# qemu-s390x finds the loader and libraries in that tree through a wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/qemu-s390x-run")
