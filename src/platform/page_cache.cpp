#include "platform/page_cache.h"

#include <atomic>
#include <string.h>

// Enough for the records of a long formula; at most 256 KiB held back.
constexpr uint32_t kCachedPageLimit = 64;

static void* cachedPages[kCachedPageLimit];
static uint32_t cachedPageCount;
// Most calls come in under the library's lock, but the platform layer is
// used directly too (by the tool and the tests): a spin lock keeps the cache
// whole whoever calls.
static std::atomic_flag cacheBusy = ATOMIC_FLAG_INIT;

static void LockCache() {
    while (cacheBusy.test_and_set(std::memory_order_acquire)) {
    }
}

static void UnlockCache() { cacheBusy.clear(std::memory_order_release); }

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
