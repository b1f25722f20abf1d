// Code pages and file views lie below 4 GiB, where the 32-bit addresses of
// the generated code reach them. In the 64-bit Windows build they are placed
// at free ranges that VirtualQuery finds there: a range that is taken is
// passed over and never replaced, and when nothing below 4 GiB is free the
// allocation fails and the file is not mapped. In the 32-bit build every
// address lies below 4 GiB.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <vector>

#include "platform/faults.h"
#include "platform/platform.h"
#include "support/pe_fixture.h"
#include "support/test_paths.h"

namespace {

constexpr uint64_t k4GiB = uint64_t(1) << 32;
constexpr uint64_t kGranularity = 65536;  // where VirtualAlloc and MapViewOfFileEx may place

uint64_t AddressOf(const void* pointer) { return uint64_t(reinterpret_cast<uintptr_t>(pointer)); }

bool EndsBelow4GiB(const void* address, uint64_t size) {
    return AddressOf(address) < k4GiB && k4GiB - AddressOf(address) >= size;
}

DWORD StateAt(uint64_t address) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(reinterpret_cast<void*>(uintptr_t(address)), &region, sizeof region) == 0) return 0;
    return region.State;
}

TEST(PlacementWindows, CodePagesAndViewsLieBelow4GiB) {
    ResetFaults();
    int32_t pagesBefore = platformFaults.livePages;
    for (uint32_t size : {1u, 4096u, 100000u, 1u << 20}) {
        void* pages = AllocateCodePages(size);
        ASSERT_NE(pages, nullptr) << size;
        EXPECT_TRUE(EndsBelow4GiB(pages, size)) << size;
        EXPECT_EQ(AddressOf(pages) % kGranularity, 0u) << size;
        EXPECT_EQ(platformFaults.livePages, pagesBefore + 1);
        // Committed, zero-filled and writable over the whole size.
        const std::vector<uint8_t> zeros(size, 0);
        EXPECT_EQ(memcmp(pages, zeros.data(), size), 0) << size;
        memset(pages, 0xA5, size);
        ReleasePages(pages, size);
        EXPECT_EQ(platformFaults.livePages, pagesBefore);
    }
    EXPECT_EQ(platformFaults.calls[kAllocatePages], 4u);  // counted as page allocations
    EXPECT_EQ(AllocateCodePages(0), nullptr);
    EXPECT_EQ(platformFaults.livePages, pagesBefore);

    ResetFaults();
    platformFaults.failAt[kAllocatePages] = 1;
    EXPECT_EQ(AllocateCodePages(4096), nullptr);
    EXPECT_EQ(platformFaults.livePages, pagesBefore);
    ResetFaults();

    // A view of a file larger than one allocation unit, read to its last byte.
    std::string path = TestScratchDirectory("placement-windows") + "/data.bin";
    std::vector<uint8_t> bytes(300001);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 7);
    ASSERT_TRUE(WriteBytesToFile(path, bytes));
    FileView view;
    ViewFailure failure;
    ASSERT_EQ(OpenFileView(path.c_str(), &view, &failure, kPathAnsi), 1);
    ASSERT_EQ(ReadFilePiece(&view, 0, 300001), 1);
    EXPECT_TRUE(EndsBelow4GiB(view.data, 300001));
    EXPECT_EQ(view.size, 300001u);
    EXPECT_EQ(memcmp(view.data, bytes.data(), bytes.size()), 0);
    CloseFileView(&view);
    EXPECT_EQ(platformFaults.liveViews, 0);
}

TEST(PlacementWindows, TakenRangesArePassedOverAndKept) {
    if (sizeof(void*) == 4) GTEST_SKIP() << "the 32-bit build places nothing itself";
    // Where the next placement would go, then that range taken by a
    // reservation of our own: the code pages and the view go elsewhere below
    // 4 GiB, and the reservation stays as it was.
    void* probe = AllocateCodePages(kGranularity);
    ASSERT_NE(probe, nullptr);
    uint64_t first = AddressOf(probe);
    ReleasePages(probe, kGranularity);
    void* taken = VirtualAlloc(reinterpret_cast<void*>(uintptr_t(first)), kGranularity, MEM_RESERVE,
                               PAGE_NOACCESS);
    ASSERT_EQ(AddressOf(taken), first);

    void* pages = AllocateCodePages(kGranularity);
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(EndsBelow4GiB(pages, kGranularity));
    EXPECT_TRUE(AddressOf(pages) + kGranularity <= first || AddressOf(pages) >= first + kGranularity);

    std::string path = TestScratchDirectory("placement-windows-taken") + "/data.bin";
    ASSERT_TRUE(WriteBytesToFile(path, std::vector<uint8_t>(8192, 3)));
    FileView view;
    ViewFailure failure;
    ASSERT_EQ(OpenFileView(path.c_str(), &view, &failure, kPathAnsi), 1);
    ASSERT_EQ(ReadFilePiece(&view, 0, 8192), 1);
    EXPECT_TRUE(EndsBelow4GiB(view.data, 8192));
    EXPECT_TRUE(AddressOf(view.data) + 8192 <= first || AddressOf(view.data) >= first + kGranularity);
    EXPECT_EQ(view.data[8191], 3);

    MEMORY_BASIC_INFORMATION region;
    ASSERT_NE(VirtualQuery(taken, &region, sizeof region), 0u);
    EXPECT_EQ(region.State, DWORD(MEM_RESERVE));
    EXPECT_EQ(AddressOf(region.AllocationBase), first);
    EXPECT_EQ(region.RegionSize, kGranularity);

    CloseFileView(&view);
    ReleasePages(pages, kGranularity);
    VirtualFree(taken, 0, MEM_RELEASE);
}

// Reserves every free range below 4 GiB that a placement could use (from the
// allocation unit on), and gives them back on destruction. The reservations
// cost no memory. Allocations without an address still find room above.
struct LowRangeFiller {
    std::vector<void*> reserved;
    // Wine refuses to reserve some free ranges whole (parts of them hold
    // memory of its own, which VirtualQuery does not show): such a range is
    // halved, down to single allocation units, and each part tried in turn.
    void Reserve(uint64_t start, uint64_t end) {
        void* got = VirtualAlloc(reinterpret_cast<void*>(uintptr_t(start)), end - start, MEM_RESERVE,
                                 PAGE_NOACCESS);
        if (got != nullptr) {
            reserved.push_back(got);
            return;
        }
        uint64_t units = (end - start) / kGranularity;
        if (units < 2) {
            // A unit of which Wine holds the upper part: its first page is
            // enough to take the unit's address.
            got = VirtualAlloc(reinterpret_cast<void*>(uintptr_t(start)), 4096, MEM_RESERVE, PAGE_NOACCESS);
            if (got != nullptr) reserved.push_back(got);
            return;
        }
        uint64_t middle = start + units / 2 * kGranularity;
        Reserve(start, middle);
        Reserve(middle, end);
    }
    // Wine keeps the records of its reservations in memory of its own that
    // grows as they do, and gives the old memory back, which can leave a
    // free range behind the walk: the walk is repeated until it finds no
    // more (a few rounds).
    void Fill() {
        // Room for a reservation of every unit below 4 GiB beforehand, so
        // that the list itself never grows.
        reserved.reserve(size_t(k4GiB / kGranularity));
        for (int round = 0; round < 16; round++) {
            size_t before = reserved.size();
            FillOnce();
            if (reserved.size() == before) break;
        }
    }
    void FillOnce() {
        uint64_t at = kGranularity;
        while (at < k4GiB) {
            MEMORY_BASIC_INFORMATION region;
            if (VirtualQuery(reinterpret_cast<void*>(uintptr_t(at)), &region, sizeof region) == 0) break;
            uint64_t end = AddressOf(region.BaseAddress) + region.RegionSize;
            if (end > k4GiB) end = k4GiB;
            uint64_t start = (at + kGranularity - 1) / kGranularity * kGranularity;
            // Whole allocation units only: the rest of a range is of no use
            // to a placement.
            uint64_t unitsEnd = end / kGranularity * kGranularity;
            if (region.State == MEM_FREE && start < unitsEnd) Reserve(start, unitsEnd);
            at = end;
        }
    }
    ~LowRangeFiller() {
        for (void* range : reserved) VirtualFree(range, 0, MEM_RELEASE);
    }
};

TEST(PlacementWindows, FullLowRangeFailsAndReplacesNothing) {
    if (sizeof(void*) == 4) GTEST_SKIP() << "filling the 32-bit build's address space would starve the test";
    std::string path = TestScratchDirectory("placement-windows-full") + "/data.bin";
    ASSERT_TRUE(WriteBytesToFile(path, std::vector<uint8_t>(8192, 3)));
    // A page of our own below 4 GiB that must keep its content.
    uint8_t* marker = static_cast<uint8_t*>(AllocateCodePages(4096));
    ASSERT_NE(marker, nullptr);
    memset(marker, 0x5A, 4096);
    ResetFaults();
    int32_t livePages = platformFaults.livePages;

    uint64_t usableLeft = 0, shownFree = 0;
    int codePagesPlaced = 0, viewMapped = 0;
    void* anywhere = nullptr;
    {
        LowRangeFiller filler;
        filler.Fill();
        // Nothing below 4 GiB can be placed now. Wine may still show a few
        // units free that hold memory of its own: each of those refuses even
        // one page, and the placements must go on past them.
        for (uint64_t at = kGranularity; at < k4GiB; at += kGranularity) {
            if (StateAt(at) != MEM_FREE) continue;
            shownFree++;
            void* page = VirtualAlloc(reinterpret_cast<void*>(uintptr_t(at)), 4096, MEM_RESERVE | MEM_COMMIT,
                                      PAGE_READWRITE);
            if (page != nullptr) {
                usableLeft++;
                VirtualFree(page, 0, MEM_RELEASE);
            }
        }
        // (11 pages: a size that no earlier test released, so no kept code
        // allocation, placed low already, can serve it.)
        void* pages = AllocateCodePages(11 * 4096);
        codePagesPlaced = pages != nullptr;
        if (pages != nullptr) ReleaseCodePages(pages, 11 * 4096);
        FileView view;
        ViewFailure failure;
        if (OpenFileView(path.c_str(), &view, &failure, kPathAnsi)) {
            viewMapped = ReadFilePiece(&view, 0, 8192);
            CloseFileView(&view);
        }
        // Pages for the library's other records may still lie anywhere.
        anywhere = AllocatePages(4096);
    }
    EXPECT_EQ(usableLeft, 0u) << "of " << shownFree << " units shown free";
    EXPECT_EQ(codePagesPlaced, 0);
    EXPECT_EQ(viewMapped, 0);
    ASSERT_NE(anywhere, nullptr);
    ReleasePages(anywhere, 4096);
    EXPECT_EQ(platformFaults.livePages, livePages);
    EXPECT_EQ(platformFaults.liveViews, 0);
    EXPECT_EQ(marker[0], 0x5A);
    EXPECT_EQ(marker[4095], 0x5A);

    // With the ranges given back, placements succeed again.
    void* pages = AllocateCodePages(4096);
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(EndsBelow4GiB(pages, 4096));
    ReleasePages(pages, 4096);
    ReleasePages(marker, 4096);
}

}  // namespace
