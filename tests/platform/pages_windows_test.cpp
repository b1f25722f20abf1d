// A released code allocation that is kept waits read-write, never
// executable; one too large to keep goes back to the system.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/platform.h"

namespace {

MEMORY_BASIC_INFORMATION RegionOf(const void* address) {
    MEMORY_BASIC_INFORMATION info = {};
    VirtualQuery(address, &info, sizeof info);
    return info;
}

TEST(PagesWindows, KeptCodePagesCannotRun) {
    void* kept = AllocateCodePages(4096 * 3);
    void* large = AllocateCodePages(4096 * 300);
    ASSERT_NE(nullptr, kept);
    ASSERT_NE(nullptr, large);
    ASSERT_EQ(1, MakePagesExecutable(kept, 4096 * 3));
    ASSERT_EQ(1, MakePagesExecutable(large, 4096 * 300));
    ReleaseCodePages(kept, 4096 * 3);
    ReleaseCodePages(large, 4096 * 300);
    EXPECT_EQ(DWORD(MEM_COMMIT), RegionOf(kept).State);
    EXPECT_EQ(DWORD(PAGE_READWRITE), RegionOf(kept).Protect);
    EXPECT_EQ(DWORD(MEM_FREE), RegionOf(large).State);
}

}  // namespace
