// Test data that the generated code can read. The code forms 32-bit
// addresses (RunParams.varS, varD and varT are 32-bit words), so in the
// 64-bit builds the data of a run must lie below 4 GiB, where neither the
// heap nor the stack of a 64-bit process is. These pages come from the
// operating system directly, not through the platform layer, so that the
// library's page counts and fault plans see none of them.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

// Zero-filled read-write pages below 4 GiB; null when there is no room.
void* AllocateLowMemory(size_t size);
void ReleaseLowMemory(void* address, size_t size);

// A std::vector whose elements lie below 4 GiB: LowVector<uint32_t> words(1024).
template <typename T>
struct LowAllocator {
    typedef T value_type;
    LowAllocator() = default;
    template <typename U>
    LowAllocator(const LowAllocator<U>&) {}
    T* allocate(size_t count) {
        void* pages = AllocateLowMemory(count * sizeof(T));
        if (pages == nullptr) abort();  // a test that cannot place its data cannot run
        return static_cast<T*>(pages);
    }
    void deallocate(T* pointer, size_t count) { ReleaseLowMemory(pointer, count * sizeof(T)); }
};
template <typename T, typename U>
bool operator==(const LowAllocator<T>&, const LowAllocator<U>&) { return true; }
template <typename T, typename U>
bool operator!=(const LowAllocator<T>&, const LowAllocator<U>&) { return false; }

template <typename T>
using LowVector = std::vector<T, LowAllocator<T>>;

// The 32-bit address of low memory, as RunParams holds it.
inline uint32_t LowAddress(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}
