#include "support/low_memory.h"

#if defined(_WIN32)
#include <windows.h>

// 32-bit: any address. 64-bit: the first free range found from 256 MiB up,
// in steps of 16 MiB (VirtualAlloc at an address fails where it is taken).
void* AllocateLowMemory(size_t size) {
    if (size == 0) size = 1;
    if (sizeof(void*) == 4) return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    const uint64_t kLimit = uint64_t(1) << 32, kStep = uint64_t(1) << 24;
    for (uint64_t at = uint64_t(1) << 28; at + size <= kLimit; at += kStep) {
        void* pages = VirtualAlloc(reinterpret_cast<void*>(uintptr_t(at)), size, MEM_RESERVE | MEM_COMMIT,
                                   PAGE_READWRITE);
        if (pages != nullptr) return pages;
    }
    return nullptr;
}

void ReleaseLowMemory(void* address, size_t) {
    if (address != nullptr) VirtualFree(address, 0, MEM_RELEASE);
}
#else
#include <sys/mman.h>

// MAP_32BIT places the pages in the first 2 GiB; the 32-bit build needs no flag.
void* AllocateLowMemory(size_t size) {
    if (size == 0) size = 1;
    int low = sizeof(void*) == 8 ? MAP_32BIT : 0;
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | low, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void ReleaseLowMemory(void* address, size_t size) {
    if (address != nullptr) munmap(address, size == 0 ? 1 : size);
}
#endif
