// Code pages and file views lie below 4 GiB, where the 32-bit addresses of
// the generated code reach them. In the 64-bit build that takes MAP_32BIT or,
// when the kernel's low range is full, addresses tried one after another
// that must never replace what is mapped there already; when nothing below
// 4 GiB is free, the allocation fails and the file is not mapped.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/faults.h"
#include "platform/page_cache.h"
#include "platform/platform.h"
#include "support/pe_fixture.h"
#include "support/test_paths.h"

namespace {

constexpr uint64_t k4GiB = uint64_t(1) << 32;

bool EndsBelow4GiB(const void* address, uint64_t size) {
    return uint64_t(reinterpret_cast<uintptr_t>(address)) + size <= k4GiB;
}

TEST(PlacementLinux, CodePagesAndViewsLieBelow4GiB) {
    ResetFaults();
    int32_t pagesBefore = platformFaults.livePages;
    void* pages = AllocateCodePages(100000);
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(EndsBelow4GiB(pages, 100000));
    EXPECT_EQ(platformFaults.calls[kAllocatePages], 1u);  // counted as a page allocation
    EXPECT_EQ(platformFaults.livePages, pagesBefore + 1);
    const std::vector<uint8_t> zeros(100000, 0);
    EXPECT_EQ(memcmp(pages, zeros.data(), zeros.size()), 0);
    ReleasePages(pages, 100000);
    EXPECT_EQ(platformFaults.livePages, pagesBefore);

    ResetFaults();
    platformFaults.failAt[kAllocatePages] = 1;
    EXPECT_EQ(AllocateCodePages(4096), nullptr);
    EXPECT_EQ(platformFaults.livePages, pagesBefore);
    ResetFaults();

    std::string path = TestScratchDirectory("placement") + "/data.bin";
    ASSERT_TRUE(WriteBytesToFile(path, std::vector<uint8_t>(300000, 7)));
    FileView view;
    ViewFailure failure;
    ASSERT_EQ(OpenFileView(path.c_str(), &view, &failure, kPathAnsi), 1);
    ASSERT_EQ(ReadFilePiece(&view, 0, 300000), 1);
    EXPECT_TRUE(EndsBelow4GiB(view.data, kFilePieceSize));
    EXPECT_EQ(view.data[299999], 7);
    CloseFileView(&view);
}

// Runs check in a child process (which may fill its own address space) and
// returns the child's exit status: 0 when every step held.
template <typename Check>
int InChild(Check check) {
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) _exit(check());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Reserves inaccessible pages over every free part of [at, at + size),
// without touching what is mapped there: a range that is not wholly free is
// split into 16 and each part tried in turn, down to single pages (size is
// a power of two, at a multiple of it). The reservations cost no memory.
void ReserveFreeParts(uint64_t at, uint64_t size) {
    void* got = mmap(reinterpret_cast<void*>(uintptr_t(at)), size, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (got != MAP_FAILED || size <= 4096) return;
    for (uint64_t part = 0; part < 16; part++) ReserveFreeParts(at + part * (size / 16), size / 16);
}

constexpr uint64_t k256MiB = uint64_t(1) << 28;  // the first address the fallback tries
constexpr uint64_t k2GiB = uint64_t(1) << 31;    // the end of MAP_32BIT's range

// 1 when 64 KiB can be placed at one of the fallback's addresses from 2 GiB
// up to 4 GiB (given back at once).
bool HasRoomAbove2GiB() {
    for (uint64_t at = k2GiB; at < k4GiB; at += uint64_t(1) << 26) {
        void* got = mmap(reinterpret_cast<void*>(uintptr_t(at)), 65536, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        if (got == MAP_FAILED) continue;
        munmap(got, 65536);
        if (got == reinterpret_cast<void*>(uintptr_t(at))) return true;
    }
    return false;
}

constexpr int kNoRoom = 77;

TEST(PlacementLinux, FullLowRangeFallsBackToFreeAddressesAndNeverReplaces) {
    if (sizeof(void*) == 4) GTEST_SKIP() << "every address of the 32-bit build is below 4 GiB";
    std::string path = TestScratchDirectory("placement-full") + "/data.bin";
    ASSERT_TRUE(WriteBytesToFile(path, std::vector<uint8_t>(8192, 3)));
    int status = InChild([&path]() {
        // The fallback needs room between 2 and 4 GiB, which a process may
        // not have (the address sanitizer keeps its shadow memory there).
        if (!HasRoomAbove2GiB()) return kNoRoom;
        // A page of our own at the first address the fallback tries, which
        // must keep its content; then the first 2 GiB full, so that
        // MAP_32BIT finds no room.
        void* marker = mmap(reinterpret_cast<void*>(uintptr_t(k256MiB)), 4096, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (marker == MAP_FAILED) return 10;
        memset(marker, 0x5A, 4096);
        ReserveFreeParts(0, k2GiB);

        void* pages = AllocateCodePages(65536);
        if (pages == nullptr) return 11;
        uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(pages));
        if (address < k2GiB || !EndsBelow4GiB(pages, 65536)) return 12;
        if (static_cast<uint8_t*>(marker)[4095] != 0x5A) return 13;
        // (The read buffer kept by an earlier test would lie low already.)
        while (TakeCachedReadBuffer() != nullptr) {
        }
        FileView view;
        ViewFailure failure;
        if (OpenFileView(path.c_str(), &view, &failure, kPathAnsi) != 1 || ReadFilePiece(&view, 0, 8192) != 1) return 14;
        address = uint64_t(reinterpret_cast<uintptr_t>(view.data));
        if (address < k2GiB || !EndsBelow4GiB(view.data, kFilePieceSize) || view.data[0] != 3) return 15;
        CloseFileView(&view);
        while (TakeCachedReadBuffer() != nullptr) {
        }
        ReleasePages(pages, 65536);

        // Now a page at every address that the fallback tries (from 256 MiB
        // in steps of 64 MiB; a taken one stays as it is): no placement below
        // 4 GiB is left, and nothing may be placed anywhere else instead.
        for (uint64_t at = k256MiB; at < k4GiB; at += uint64_t(1) << 26) {
            mmap(reinterpret_cast<void*>(uintptr_t(at)), 4096, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        }
        // (11 pages: a size that no earlier test released, so no kept code
        // allocation, placed low already, can serve it.)
        int32_t livePages = platformFaults.livePages;
        if (AllocateCodePages(11 * 4096) != nullptr) return 16;
        if (OpenFileView(path.c_str(), &view, &failure, kPathAnsi) != 1) return 17;
        if (ReadFilePiece(&view, 0, 8192) != 0) return 17;
        CloseFileView(&view);
        if (platformFaults.livePages != livePages || platformFaults.liveViews != 0) return 18;
        if (static_cast<uint8_t*>(marker)[0] != 0x5A) return 19;
        // Pages for the library's other records may still lie anywhere.
        void* anywhere = AllocatePages(4096);
        if (anywhere == nullptr) return 20;
        ReleasePages(anywhere, 4096);
        return 0;
    });
    if (status == kNoRoom) GTEST_SKIP() << "nothing is free between 2 and 4 GiB in this process";
    EXPECT_EQ(status, 0) << "the step that failed is numbered in the test";
}

}  // namespace
