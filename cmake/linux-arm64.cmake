# 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu, the tests run under
# qemu-aarch64. GoogleTest, Capstone and Benchmark are the arm64 ones from
# multiarch; so are the C and C++ runtimes that qemu loads from /.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(REVCHECK_CROSS_TRIPLET aarch64-linux-gnu)
set(REVCHECK_CROSS_MULTIARCH aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# qemu-aarch64 through a wrapper that bounds each run in time.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/qemu-aarch64-run")
