// Pages: committed, zero-filled and writable; switched to read-execute they
// run and are not writable; each injected fault fails its call; the live
// count stays exact.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/faults.h"
#include "platform/platform.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace {

// What the system's own map of the process says of the page at address:
// "rw" (read-write, not executable), "rx" (read-execute, not writable),
// "free" (nothing there), or anything else.
std::string AccessOf(const void* address) {
#if defined(_WIN32)
    MEMORY_BASIC_INFORMATION info = {};
    if (VirtualQuery(address, &info, sizeof info) != sizeof info) return "unknown";
    if (info.State == MEM_FREE) return "free";
    if (info.Protect == PAGE_READWRITE) return "rw";
    if (info.Protect == PAGE_EXECUTE_READ) return "rx";
    return "protection " + std::to_string(info.Protect);
#else
    FILE* maps = fopen("/proc/self/maps", "r");
    if (maps == nullptr) return "unknown";
    char line[512];
    std::string found = "free";
    uintptr_t target = reinterpret_cast<uintptr_t>(address);
    while (fgets(line, sizeof line, maps)) {
        char* rest;
        uintptr_t start = strtoul(line, &rest, 16);
        uintptr_t end = strtoul(rest + 1, &rest, 16);
        if (target >= start && target < end) {
            std::string permissions(rest + 1, 4);
            found = permissions == "rw-p" ? "rw" : permissions == "r-xp" ? "rx" : permissions;
            break;
        }
    }
    fclose(maps);
    return found;
#endif
}

TEST(Pages, ExecutablePagesAreNotWritable) {
    void* pages = AllocatePages(8192);
    ASSERT_NE(nullptr, pages);
    EXPECT_EQ("rw", AccessOf(pages));
    ASSERT_EQ(1, MakePagesExecutable(pages, 8192));
    EXPECT_EQ("rx", AccessOf(pages));
    EXPECT_EQ("rx", AccessOf(static_cast<uint8_t*>(pages) + 4096));
    ASSERT_EQ(1, MakePagesWritable(pages, 8192));
    EXPECT_EQ("rw", AccessOf(pages));
    ReleasePages(pages, 8192);
    EXPECT_EQ("free", AccessOf(pages));
}

// A released code allocation that is kept waits read-write, never
// executable; one too large to keep goes back to the system.
TEST(Pages, KeptCodePagesCannotRun) {
    void* kept = AllocateCodePages(4096 * 3);
    void* large = AllocateCodePages(4096 * 300);
    ASSERT_NE(nullptr, kept);
    ASSERT_NE(nullptr, large);
    ASSERT_EQ(1, MakePagesExecutable(kept, 4096 * 3));
    ASSERT_EQ(1, MakePagesExecutable(large, 4096 * 300));
    ReleaseCodePages(kept, 4096 * 3);
    ReleaseCodePages(large, 4096 * 300);
    EXPECT_EQ("rw", AccessOf(kept));
    EXPECT_EQ("free", AccessOf(large));
}

TEST(Pages, ZeroFilledAndWritable) {
    for (uint32_t size : {1u, 4096u, 4097u, 65536u * 3}) {
        uint8_t* pages = static_cast<uint8_t*>(AllocatePages(size));
        ASSERT_NE(nullptr, pages) << size;
        EXPECT_EQ(1, platformFaults.livePages);
        uint32_t nonzero = 0;
        for (uint32_t i = 0; i < size; i++) nonzero += pages[i] != 0;
        EXPECT_EQ(0u, nonzero) << size;
        pages[size - 1] = 2;
        pages[0] = 1;
        EXPECT_EQ(1, pages[0]);
        EXPECT_EQ(size == 1 ? 1 : 2, pages[size - 1]);
        ReleasePages(pages, size);
        EXPECT_EQ(0, platformFaults.livePages);
    }
}

TEST(Pages, SizeZeroFailsAndNullIsReleasedQuietly) {
    EXPECT_EQ(nullptr, AllocatePages(0));
    ReleasePages(nullptr, 0);
    ReleasePages(nullptr, 4096);
    EXPECT_EQ(0, platformFaults.livePages);
}

// mov eax, 0x2A; ret
const uint8_t kReturn42[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};

TEST(Pages, ExecutableAfterTheSwitchAndWritableAgain) {
    uint8_t* pages = static_cast<uint8_t*>(AllocateCodePages(4096));
    ASSERT_NE(nullptr, pages);
    memcpy(pages, kReturn42, sizeof kReturn42);
    ASSERT_EQ(1, MakePagesExecutable(pages, 4096));
    int (*code)() = reinterpret_cast<int (*)()>(pages);
    EXPECT_EQ(42, code());
    ASSERT_EQ(1, MakePagesWritable(pages, 4096));
    pages[1] = 7;  // mov eax, 7
    ASSERT_EQ(1, MakePagesExecutable(pages, 4096));
    EXPECT_EQ(7, code());
    ReleaseCodePages(pages, 4096);
    EXPECT_EQ(0, platformFaults.livePages);
}

// Released one-page allocations come back zero-filled, and pages that have
// held code never come back as data pages.
TEST(Pages, ReusedPagesAreZeroFilledAndCodePagesAreNotReused) {
    uint8_t* data = static_cast<uint8_t*>(AllocatePages(4096));
    ASSERT_NE(nullptr, data);
    memset(data, 0xAB, 4096);
    ReleasePages(data, 4096);
    uint8_t* again = static_cast<uint8_t*>(AllocatePages(100));
    ASSERT_NE(nullptr, again);
    for (uint32_t i = 0; i < 4096; i++) ASSERT_EQ(0, again[i]) << "byte " << i;
    ReleasePages(again, 100);

    uint8_t* code = static_cast<uint8_t*>(AllocateCodePages(4096));
    ASSERT_NE(nullptr, code);
    memcpy(code, kReturn42, sizeof kReturn42);
    ASSERT_EQ(1, MakePagesExecutable(code, 4096));
    ReleaseCodePages(code, 4096);
    for (int i = 0; i < 8; i++) {
        uint8_t* page = static_cast<uint8_t*>(AllocatePages(4096));
        ASSERT_NE(nullptr, page);
        page[0] = 1;  // writable, whichever page it is
        ReleasePages(page, 4096);
    }
    EXPECT_EQ(0, platformFaults.livePages);
}

// A released code allocation comes back for code of the same page count,
// zero-filled again, and runs once switched. (37 pages: a size no other test
// here releases, so the kept allocation found is this one.)
TEST(Pages, ReleasedCodePagesComeBackZeroFilledForTheSamePageCount) {
    const uint32_t size = 37 * 4096 - 100;
    uint8_t* code = static_cast<uint8_t*>(AllocateCodePages(size));
    ASSERT_NE(nullptr, code);
    memset(code, 0xCC, size);
    ASSERT_EQ(1, MakePagesExecutable(code, size));
    ReleaseCodePages(code, size);
    EXPECT_EQ(0, platformFaults.livePages);

    uint8_t* again = static_cast<uint8_t*>(AllocateCodePages(size - 3000));
    ASSERT_EQ(code, again);
    EXPECT_EQ(1, platformFaults.livePages);
    for (uint32_t i = 0; i < size; i++) ASSERT_EQ(0, again[i]) << "byte " << i;
    memcpy(again, kReturn42, sizeof kReturn42);
    ASSERT_EQ(1, MakePagesExecutable(again, size - 3000));
    EXPECT_EQ(42, reinterpret_cast<int (*)()>(again)());
    ReleaseCodePages(again, size - 3000);
    EXPECT_EQ(0, platformFaults.livePages);
}

// 1 while the page at address is mapped.
bool IsMapped(void* address) {
#if defined(_WIN32)
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(address, &info, sizeof info) != 0 && info.State == MEM_COMMIT;
#else
    unsigned char resident;
    return mincore(address, 4096, &resident) == 0;
#endif
}

// The kept code allocations are the ones released last: four of sizes that
// nothing asks for again fill the cache, and a fifth still takes a place,
// the oldest making room and going back to the system. (41 to 45 pages:
// sizes no other test here releases.)
TEST(Pages, KeptCodePagesAreTheOnesReleasedLast) {
    void* stale[4];
    for (uint32_t i = 0; i < 4; i++) {
        stale[i] = AllocateCodePages((41 + i) * 4096);
        ASSERT_NE(nullptr, stale[i]);
    }
    for (uint32_t i = 0; i < 4; i++) ReleaseCodePages(stale[i], (41 + i) * 4096);
    void* fresh = AllocateCodePages(45 * 4096);
    ASSERT_NE(nullptr, fresh);
    ReleaseCodePages(fresh, 45 * 4096);
    EXPECT_TRUE(IsMapped(fresh)) << "the allocation released last was not kept";
    EXPECT_FALSE(IsMapped(stale[0])) << "the oldest kept allocation was not given back";
    EXPECT_EQ(fresh, AllocateCodePages(45 * 4096 - 100));
    EXPECT_EQ(1, platformFaults.livePages);
    ReleaseCodePages(fresh, 45 * 4096 - 100);
    EXPECT_EQ(0, platformFaults.livePages);
}

TEST(Pages, InjectedFaults) {
    ResetFaults();
    platformFaults.failAt[kAllocatePages] = 2;
    void* first = AllocatePages(4096);
    void* second = AllocatePages(4096);
    void* third = AllocatePages(4096);
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(nullptr, second);
    EXPECT_NE(nullptr, third);
    EXPECT_EQ(2, platformFaults.livePages);

    platformFaults.failAt[kProtectPages] = 1;
    EXPECT_EQ(0, MakePagesExecutable(first, 4096));
    EXPECT_EQ(1, MakePagesExecutable(first, 4096));
    EXPECT_EQ(1, MakePagesWritable(first, 4096));
    static_cast<uint8_t*>(first)[0] = 1;  // writable again
    EXPECT_EQ(2u, platformFaults.failures);
    EXPECT_EQ(3u, platformFaults.calls[kAllocatePages]);
    EXPECT_EQ(3u, platformFaults.calls[kProtectPages]);
    ReleasePages(first, 4096);
    ReleasePages(second, 4096);
    ReleasePages(third, 4096);
    EXPECT_EQ(0, platformFaults.livePages);
    ResetFaults();
}

}  // namespace
