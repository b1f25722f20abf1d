// A few released allocations, kept for the next allocation of their kind.
//
// Data pages: a compilation allocates a page for every instruction record and
// releases it a moment later; taking the page back from here costs a memset
// where the system would cost two calls into the kernel and a page fault.
//
// Code pages: every call builds two code images and releases them at its
// end. A released code allocation is made read-write (no longer executable)
// before it is kept, and is handed out again only for code images of the same
// page count, so it never serves as a data page, keeps its placement below
// 4 GiB in the 64-bit builds, and holds no runnable code while it waits.
#pragma once

#include <stdint.h>

constexpr uint32_t kCachedPageSize = 4096;

// A kept page, zero-filled, or null when none is kept.
void* TakeCachedPage();
// 1 when page (kCachedPageSize bytes, read-write) is kept, 0 when the cache
// is full and the caller must release it.
int KeepReleasedPage(void* page);

// A kept code allocation of the page count of `size`, zero-filled and
// read-write, or null when none is kept.
void* TakeCachedCodePages(uint32_t size);
// 1 when a code allocation of `size` bytes is small enough to be kept, so
// that a caller switches only such allocations to read-write first.
int IsKeptCodeSize(uint32_t size);
// 1 when the code allocation of `size` bytes at address, already made
// read-write by the caller, is kept; 0 when it is too large, and the caller
// must release it. The cache keeps the allocations released last: when it is
// full, the one kept longest makes room and comes back through *displaced
// (null when none did) and *displacedSize, for the caller to release, so that
// sizes no compilation asks for again cannot hold the places for good.
int KeepReleasedCodePages(void* address, uint32_t size, void** displaced, uint32_t* displacedSize);

// Read buffers (Linux): a measured file is read into a buffer of
// kReadBufferSize bytes below 4 GiB. A few released ones are kept, contents
// and all, for the next file; taking one back saves a mapping and its page
// faults.
constexpr uint32_t kReadBufferSize = 1u << 20;
// A kept read buffer, or null when none is kept.
void* TakeCachedReadBuffer();
// 1 when buffer is kept, 0 when the cache is full and the caller must release it.
int KeepReadBuffer(void* buffer);

// Copy buffers (64-bit builds): kCopyBufferSize bytes below 4 GiB, through
// which the code reads memory that lies higher. Measuring memory promises no
// lock, so these are kept in slots taken and filled with atomic exchanges
// instead of under the cache's lock. At most 16, one for each of as many
// measurements at once: 1 MiB of address space held back.
// A kept copy buffer, or null when none is kept.
void* TakeKeptCopyBuffer();
// 1 when buffer is kept, 0 when every slot is full and the caller must release it.
int KeepCopyBuffer(void* buffer);
