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

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

// x86-64: MAP_32BIT places the pages in the first 2 GiB. Other 64-bit
// processors have no such flag: the first free range from 256 MiB up, in
// steps of 16 MiB, as on Windows. The 32-bit build needs neither.
void* AllocateLowMemory(size_t size) {
    if (size == 0) size = 1;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MAP_32BIT)
    int low = sizeof(void*) == 8 ? MAP_32BIT : 0;
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags | low, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
#else
    if (sizeof(void*) == 4) {
        void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
        return pages == MAP_FAILED ? nullptr : pages;
    }
    const uint64_t kLimit = uint64_t(1) << 32, kStep = uint64_t(1) << 24;
    for (uint64_t at = uint64_t(1) << 28; at + size <= kLimit; at += kStep) {
        void* pages = mmap(reinterpret_cast<void*>(uintptr_t(at)), size, PROT_READ | PROT_WRITE,
                           flags | MAP_FIXED_NOREPLACE, -1, 0);
        if (pages == MAP_FAILED) continue;
        if (uint64_t(reinterpret_cast<uintptr_t>(pages)) + size <= kLimit) return pages;
        munmap(pages, size);  // a kernel without the flag took the address as a hint only
    }
    return nullptr;
#endif
}

void ReleaseLowMemory(void* address, size_t size) {
    if (address != nullptr) munmap(address, size == 0 ? 1 : size);
}
#endif
