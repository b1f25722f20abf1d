// The page allocator and its cache of released pages under many threads: no
// page is ever handed to two owners at once, and every page comes back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/faults.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kHeld = 8;  // pages each thread holds at a time

// Fills each page it holds with its own mark and checks the mark is still
// whole before it releases the page: a page taken twice from the cache would
// be overwritten by the other owner (or zeroed by its allocation).
void AllocateAndRelease(uint32_t mark, uint32_t rounds, std::atomic<uint32_t>* broken) {
    for (uint32_t round = 0; round < rounds; round++) {
        uint32_t* held[kHeld] = {};
        for (uint32_t i = 0; i < kHeld; i++) {
            held[i] = static_cast<uint32_t*>(AllocatePages(kPage));
            if (held[i] == nullptr) continue;
            for (uint32_t w = 0; w < kPage / 4; w++) held[i][w] = mark;
        }
        if (round % 16 == 0) std::this_thread::yield();
        for (uint32_t i = 0; i < kHeld; i++) {
            if (held[i] == nullptr) continue;
            for (uint32_t w = 0; w < kPage / 4; w++) {
                if (held[i][w] != mark) {
                    broken->fetch_add(1);
                    break;
                }
            }
            ReleasePages(held[i], kPage);
        }
    }
}

TEST(PageCacheThreads, NoPageHasTwoOwnersAndEveryPageComesBack) {
    const int32_t before = platformFaults.livePages;
    std::atomic<uint32_t> broken{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 8; t++) threads.emplace_back(AllocateAndRelease, 0x1000u + t, 2000u, &broken);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0u, broken.load());
    EXPECT_EQ(before, platformFaults.livePages.load());
}

}  // namespace
