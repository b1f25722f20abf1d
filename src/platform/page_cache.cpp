#include "platform/page_cache.h"

#include <string.h>

#include "platform/platform.h"

// Enough for the records of a long formula; at most 256 KiB held back.
constexpr uint32_t kCachedPageLimit = 64;

// Two programs' images (an init and a step image each). A step image of 256
// copies of the longest step code is 64 pages and a little more; larger
// allocations go back to the system. At most about 1.1 MiB held back.
constexpr uint32_t kCachedCodeLimit = 4;
constexpr uint32_t kCachedCodePagesMost = 72;

struct KeptCode {
    void* address;
    uint32_t pages;
};

static void* cachedPages[kCachedPageLimit];
static uint32_t cachedPageCount;
static KeptCode cachedCode[kCachedCodeLimit];
static uint32_t cachedCodeCount;
// Compilations on many threads allocate and release pages at once. A spin
// lock would burn a whole time slice whenever its holder is preempted (more
// threads than cores), so the cache takes the system's own short lock.
static void LockCache() { LockPageCache(); }

static void UnlockCache() { UnlockPageCache(); }

void* TakeCachedPage() {
    LockCache();
    void* page = cachedPageCount > 0 ? cachedPages[--cachedPageCount] : nullptr;
    UnlockCache();
    if (page != nullptr) memset(page, 0, kCachedPageSize);
    return page;
}

int KeepReleasedPage(void* page) {
    LockCache();
    int kept = cachedPageCount < kCachedPageLimit;
    if (kept) cachedPages[cachedPageCount++] = page;
    UnlockCache();
    return kept;
}

static uint32_t PageCount(uint32_t size) {
    return static_cast<uint32_t>((uint64_t(size) + kCachedPageSize - 1) / kCachedPageSize);
}

void* TakeCachedCodePages(uint32_t size) {
    uint32_t pages = PageCount(size);
    void* address = nullptr;
    LockCache();
    for (uint32_t i = 0; i < cachedCodeCount; i++) {
        if (cachedCode[i].pages == pages) {
            address = cachedCode[i].address;
            cachedCode[i] = cachedCode[--cachedCodeCount];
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

int KeepReleasedCodePages(void* address, uint32_t size) {
    if (!IsKeptCodeSize(size)) return 0;
    uint32_t pages = PageCount(size);
    LockCache();
    int kept = cachedCodeCount < kCachedCodeLimit;
    if (kept) cachedCode[cachedCodeCount++] = KeptCode{address, pages};
    UnlockCache();
    return kept;
}
