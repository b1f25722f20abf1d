#include "platform/page_cache.h"

#include <string.h>

#include <atomic>

#include "platform/platform.h"

// Enough for the records of a long formula; at most 256 KiB held back.
constexpr uint32_t kCachedPageLimit = 64;

// Two programs' images (an init and a step image each). A step image of 256
// copies of the longest step code is 64 pages and a little more; larger
// allocations go back to the system. At most about 1.1 MiB held back.
constexpr uint32_t kCachedCodeLimit = 4;
constexpr uint32_t kCachedCodePagesMost = 72;

// One for each of up to 16 calls measuring at once, so that threads of a
// service take their buffers from here rather than from the system: giving a
// mapping back costs every thread of the process a flush of its address
// translations, which keeps threads from running in parallel. At most 16 MiB
// of address space held back, resident only as far as files filled them.
constexpr uint32_t kCachedReadBufferLimit = 16;

struct KeptCode {
    void* address;
    uint32_t pages;
};

// A bounded stack of kept allocations of one size: record pages, or read
// buffers.
struct KeptStack {
    void** items;
    uint32_t count;
    uint32_t limit;
};

static void* cachedPageItems[kCachedPageLimit];
static KeptStack cachedPages = {cachedPageItems, 0, kCachedPageLimit};
static KeptCode cachedCode[kCachedCodeLimit];
static uint32_t cachedCodeCount;
static void* cachedReadBufferItems[kCachedReadBufferLimit];
static KeptStack cachedReadBuffers = {cachedReadBufferItems, 0, kCachedReadBufferLimit};
// Compilations on many threads allocate and release pages at once. A spin
// lock would burn a whole time slice whenever its holder is preempted (more
// threads than cores), so the cache takes the system's own short lock.
static void LockCache() { TakeLibraryLock(kPageCacheLock); }

static void UnlockCache() { DropLibraryLock(kPageCacheLock); }

// The last allocation kept, or null.
static void* TakeKept(KeptStack* stack) {
    LockCache();
    void* item = stack->count > 0 ? stack->items[--stack->count] : nullptr;
    UnlockCache();
    return item;
}

// 1 when there was room to keep it; 0 and the caller gives it back.
static int Keep(KeptStack* stack, void* item) {
    LockCache();
    int kept = stack->count < stack->limit;
    if (kept) stack->items[stack->count++] = item;
    UnlockCache();
    return kept;
}

void* TakeCachedPage() {
    void* page = TakeKept(&cachedPages);
    if (page != nullptr) memset(page, 0, kCachedPageSize);
    return page;
}

int KeepReleasedPage(void* page) { return Keep(&cachedPages, page); }

static uint32_t PageCount(uint32_t size) {
    return static_cast<uint32_t>((uint64_t(size) + kCachedPageSize - 1) / kCachedPageSize);
}

void* TakeCachedCodePages(uint32_t size) {
    uint32_t pages = PageCount(size);
    void* address = nullptr;
    LockCache();
    // The newest first; the rest keep their order, oldest at the front.
    for (uint32_t i = cachedCodeCount; i-- > 0;) {
        if (cachedCode[i].pages == pages) {
            address = cachedCode[i].address;
            memmove(&cachedCode[i], &cachedCode[i + 1], (cachedCodeCount - i - 1) * sizeof cachedCode[0]);
            cachedCodeCount--;
            break;
        }
    }
    UnlockCache();
    if (address != nullptr) memset(address, 0, size_t(pages) * kCachedPageSize);
    return address;
}

int IsKeptCodeSize(uint32_t size) {
    uint32_t pages = PageCount(size);
    return pages != 0 && pages <= kCachedCodePagesMost;
}

int KeepReleasedCodePages(void* address, uint32_t size, void** displaced, uint32_t* displacedSize) {
    *displaced = nullptr;
    *displacedSize = 0;
    if (!IsKeptCodeSize(size)) return 0;
    uint32_t pages = PageCount(size);
    LockCache();
    if (cachedCodeCount == kCachedCodeLimit) {
        *displaced = cachedCode[0].address;
        *displacedSize = cachedCode[0].pages * kCachedPageSize;
        memmove(&cachedCode[0], &cachedCode[1], (kCachedCodeLimit - 1) * sizeof cachedCode[0]);
        cachedCodeCount--;
    }
    cachedCode[cachedCodeCount++] = KeptCode{address, pages};
    UnlockCache();
    return 1;
}

void* TakeCachedReadBuffer() { return TakeKept(&cachedReadBuffers); }

int KeepReadBuffer(void* buffer) { return Keep(&cachedReadBuffers, buffer); }

constexpr uint32_t kKeptCopyBufferLimit = 16;
static std::atomic<void*> keptCopyBuffers[kKeptCopyBufferLimit];

// A slot is looked at before it is exchanged, so that takers passing empty
// slots write nothing to them.
void* TakeKeptCopyBuffer() {
    for (std::atomic<void*>& slot : keptCopyBuffers) {
        if (slot.load(std::memory_order_relaxed) == nullptr) continue;
        void* buffer = slot.exchange(nullptr, std::memory_order_acquire);
        if (buffer != nullptr) return buffer;
    }
    return nullptr;
}

int KeepCopyBuffer(void* buffer) {
    for (std::atomic<void*>& slot : keptCopyBuffers) {
        void* empty = nullptr;
        if (slot.compare_exchange_strong(empty, buffer, std::memory_order_release, std::memory_order_relaxed)) {
            return 1;
        }
    }
    return 0;
}
