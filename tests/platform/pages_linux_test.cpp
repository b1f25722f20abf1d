// Code pages are never writable and executable at once: after the switch the
// kernel's map of the process shows them r-x, and rw- again after the switch
// back, or once released.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>

#include "platform/platform.h"

namespace {

// The permission field ("r-xp") of the mapping that holds address.
std::string PermissionsOf(const void* address) {
    FILE* maps = fopen("/proc/self/maps", "r");
    if (maps == nullptr) return "";
    char line[512];
    std::string found;
    uintptr_t target = reinterpret_cast<uintptr_t>(address);
    while (fgets(line, sizeof line, maps)) {
        char* rest;
        uintptr_t start = strtoul(line, &rest, 16);
        uintptr_t end = strtoul(rest + 1, &rest, 16);
        if (target >= start && target < end) {
            found.assign(rest + 1, 4);
            break;
        }
    }
    fclose(maps);
    return found;
}

TEST(PagesLinux, ExecutablePagesAreNotWritable) {
    void* pages = AllocatePages(8192);
    ASSERT_NE(nullptr, pages);
    EXPECT_EQ("rw-p", PermissionsOf(pages));
    ASSERT_EQ(1, MakePagesExecutable(pages, 8192));
    EXPECT_EQ("r-xp", PermissionsOf(pages));
    EXPECT_EQ("r-xp", PermissionsOf(static_cast<uint8_t*>(pages) + 4096));
    ASSERT_EQ(1, MakePagesWritable(pages, 8192));
    EXPECT_EQ("rw-p", PermissionsOf(pages));
    ReleasePages(pages, 8192);
    EXPECT_EQ("", PermissionsOf(pages));
}

// A released code allocation that is kept waits read-write, never
// executable; one too large to keep goes back to the system.
TEST(PagesLinux, KeptCodePagesCannotRun) {
    void* kept = AllocateCodePages(4096 * 3);
    void* large = AllocateCodePages(4096 * 300);
    ASSERT_NE(nullptr, kept);
    ASSERT_NE(nullptr, large);
    ASSERT_EQ(1, MakePagesExecutable(kept, 4096 * 3));
    ASSERT_EQ(1, MakePagesExecutable(large, 4096 * 300));
    ReleaseCodePages(kept, 4096 * 3);
    ReleaseCodePages(large, 4096 * 300);
    EXPECT_EQ("rw-p", PermissionsOf(kept));
    EXPECT_EQ("", PermissionsOf(large));
}

}  // namespace
