// The address space a Linux process uses, for the tests that run calls
// under a limit on it (RLIMIT_AS) a little above what is in use.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

// The size of the process's address space in bytes, from /proc/self/statm;
// 0 when it cannot be read.
inline uint64_t AddressSpaceInUse() {
    FILE* statm = fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm == nullptr) return 0;
    if (fscanf(statm, "%lu", &pages) != 1) pages = 0;
    fclose(statm);
    return uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE));
}

// The address sanitizer reserves more address space than any such limit
// leaves: the tests under a limit skip themselves in its builds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
