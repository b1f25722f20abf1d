// What the directory says of a file, and the stamp line made from it.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "support/pe_fixture.h"
#include "support/reference_files.h"
#include "support/test_paths.h"

namespace {

std::string DescribeEntry(const DirectoryEntry& entry) {
    char text[400];
    snprintf(text, sizeof text, "%s size %u time %d %04u-%02u-%02u %02u:%02u:%02u", entry.name,
             entry.sizeLow, entry.timeValid, entry.year, entry.month, entry.day, entry.hour,
             entry.minute, entry.second);
    return text;
}

TEST(DirectoryEntry, NameSizeAndUtcTime) {
    std::string dir = TestScratchDirectory("directory-entry");
    ReferencePaths paths;
    ASSERT_TRUE(WriteReferenceFiles(dir, &paths));
    std::string longName = dir + "/abcdefghijklmnopqrstuvwxyz0123456789.dll";
    ASSERT_TRUE(WriteBytesToFile(longName, std::vector<uint8_t>(1500, 0)));
    ASSERT_TRUE(SetLastWriteTimeUtc(longName, 2000, 2, 29, 0, 0, 0));
    std::string empty = dir + "/empty.bin";
    ASSERT_TRUE(WriteBytesToFile(empty, {}));
    ASSERT_TRUE(SetLastWriteTimeUtc(empty, 2038, 1, 19, 3, 14, 7));

    struct Case {
        std::string path;
        const char* expected;
    } cases[] = {
        {paths.versionFile, "one.dll size 1500 time 1 1999-12-31 23:59:58"},
        // The name is whole here: the stamp line cuts it, not the directory.
        {longName, "abcdefghijklmnopqrstuvwxyz0123456789.dll size 1500 time 1 2000-02-29 00:00:00"},
        {empty, "empty.bin size 0 time 1 2038-01-19 03:14:07"},
    };
    for (const Case& c : cases) {
        DirectoryEntry entry;
        ASSERT_EQ(1, FindDirectoryEntry(c.path.c_str(), &entry, kPathAnsi)) << c.path;
        EXPECT_EQ(c.expected, DescribeEntry(entry));
    }
}

TEST(DirectoryEntry, MissingFileGivesNothing) {
    std::string dir = TestScratchDirectory("directory-missing");
    DirectoryEntry entry;
    EXPECT_EQ(0, FindDirectoryEntry((dir + "/missing.dll").c_str(), &entry, kPathAnsi));
    EXPECT_EQ(0, FindDirectoryEntry((dir + "/no/such/dir/one.dll").c_str(), &entry, kPathAnsi));
    EXPECT_EQ(0, FindDirectoryEntry("", &entry, kPathAnsi));
}

// A directory is listed like a file, with size 0; a path that ends in a
// separator names no entry.
TEST(DirectoryEntry, DirectoriesAndTrailingSeparators) {
    std::string dir = TestScratchDirectory("directory-self");
    ASSERT_TRUE(WriteBytesToFile(dir + "/inner.bin", std::vector<uint8_t>(10, 0)));
    DirectoryEntry entry;
    ASSERT_EQ(1, FindDirectoryEntry(dir.c_str(), &entry, kPathAnsi));
    EXPECT_EQ(dir.substr(dir.rfind('/') + 1), entry.name);
    EXPECT_EQ(0u, entry.sizeLow);
    EXPECT_EQ(1, entry.timeValid);
    EXPECT_EQ(0, FindDirectoryEntry((dir + "/").c_str(), &entry, kPathAnsi));
}

// The stamp line's format with the longest values it can hold: 60
// characters and the NUL.
TEST(StampLine, FormatsNameDateTimeAndSize) {
    const char* format = "%s %02u/%02u/%02u %02u:%02u:%02u %u";
    struct Case {
        const char* name;
        uint32_t values[7];
        const char* expected;
    } cases[] = {
        {"one.dll", {12, 31, 99, 23, 59, 58, 1500}, "one.dll 12/31/99 23:59:58 1500"},
        {"a.b", {2, 29, 0, 0, 0, 0, 0}, "a.b 02/29/00 00:00:00 0"},
        {"abcdefghijklmnopqrstuvwxyz01234",
         {12, 31, 99, 23, 59, 59, 4294967295u},
         "abcdefghijklmnopqrstuvwxyz01234 12/31/99 23:59:59 4294967295"},
    };
    for (const Case& c : cases) {
        char line[61 + 8];
        memset(line, '#', sizeof line);
        FormatStampLine(line, format, c.name, c.values);
        EXPECT_STREQ(c.expected, line);
        EXPECT_EQ('#', line[61]);  // nothing written past the 61 bytes
    }
}

}  // namespace
