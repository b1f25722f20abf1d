// A few released one-page allocations, kept for the next allocation. A
// compilation allocates a page for every instruction record and releases it
// a moment later: taking the page back from here costs a memset where the
// system would cost two calls into the kernel. Only read-write data pages
// come here; code pages, which have been executable, are always given back
// to the system.
#pragma once

#include <stdint.h>

constexpr uint32_t kCachedPageSize = 4096;

// A kept page, zero-filled, or null when none is kept.
void* TakeCachedPage();
// 1 when page (kCachedPageSize bytes, read-write) is kept, 0 when the cache
// is full and the caller must release it.
int KeepReleasedPage(void* page);
