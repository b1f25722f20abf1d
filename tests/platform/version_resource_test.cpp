// The version information of PE files: what ReadFixedVersionInfo reports
// (on Windows the system's GetFileVersionInfoA, on Linux the PE reader on
// the file) and what the PE reader reports on the same bytes. The table's
// results are those of the system's calls, so on Windows this shows that the
// fixtures are real PE files and that the reader agrees with the system.
#include <gtest/gtest.h>

#include "pe_variants.h"
#include "platform/faults.h"
#include "platform/pe_version.h"
#include "platform/platform.h"
#include "support/pe_fixture.h"
#include "support/test_paths.h"

namespace {

void ExpectVersion(const PeVariant& variant, int found, const FixedVersionInfo& info) {
    EXPECT_EQ(DescribeVersion(variant.found, variant.expected), DescribeVersion(found, info))
        << variant.name;
}

TEST(VersionResource, TheFileReadAsTheTableSays) {
    std::string dir = TestScratchDirectory("version-resource");
    for (const PeVariant& variant : PeVariantsTheSystemReads()) {
        std::string path = dir + "/variant.dll";
        ASSERT_TRUE(WriteBytesToFile(path, MakeVariant(variant)));
        FixedVersionInfo info;
        int found = ReadFixedVersionInfo(path.c_str(), &info, kPathAnsi);
        ExpectVersion(variant, found, info);
        EXPECT_EQ(0, platformFaults.livePages) << variant.name;
    }
}

TEST(VersionResource, TheReaderAgreesOnTheSameBytes) {
    for (const PeVariant& variant : PeVariantsTheSystemReads()) {
        std::vector<uint8_t> bytes = MakeVariant(variant);
        FixedVersionInfo info = {};
        int found = ReadPeFixedVersionInfo(bytes.data(), bytes.size(), &info);
        ExpectVersion(variant, found, info);
    }
}

TEST(VersionResource, FilesWithoutVersionInformation) {
    std::string dir = TestScratchDirectory("version-none");
    std::vector<uint8_t> words;
    for (uint32_t i = 0; i < 2048; i++) words.push_back(uint8_t(i));
    ASSERT_TRUE(WriteBytesToFile(dir + "/data.bin", words));
    ASSERT_TRUE(WriteBytesToFile(dir + "/empty.dll", {}));
    ASSERT_TRUE(WriteBytesToFile(dir + "/mz.dll", {'M', 'Z'}));
    const std::string paths[] = {dir + "/data.bin", dir + "/empty.dll", dir + "/mz.dll",
                                 dir + "/missing.dll", dir};
    for (const std::string& path : paths) {
        FixedVersionInfo info;
        info.length = 77;
        EXPECT_EQ(0, ReadFixedVersionInfo(path.c_str(), &info, kPathAnsi)) << path;
        EXPECT_EQ(0u, info.length) << path;
        EXPECT_EQ(0, platformFaults.livePages) << path;
    }
}

// The version buffer comes from AllocatePages, once per read, so a failed
// allocation means no version information, and nothing stays allocated.
TEST(VersionResource, FailedBufferAllocationGivesNone) {
    std::string dir = TestScratchDirectory("version-fault");
    std::string path = dir + "/one.dll";
    ASSERT_TRUE(WriteBytesToFile(path, MakePeFile(ReferencePeFixture())));
    ResetFaults();
    platformFaults.failAt[kAllocatePages] = 1;
    FixedVersionInfo info;
    EXPECT_EQ(0, ReadFixedVersionInfo(path.c_str(), &info, kPathAnsi));
    EXPECT_EQ(1u, platformFaults.failures);
    EXPECT_EQ(0, platformFaults.livePages);
    ResetFaults();
    EXPECT_EQ(1, ReadFixedVersionInfo(path.c_str(), &info, kPathAnsi));
    EXPECT_EQ(1u, platformFaults.calls[kAllocatePages]);
    EXPECT_EQ(0u, platformFaults.calls[kOpenFile]);
    EXPECT_EQ(0x000B012Cu, info.productVersionLS);
    EXPECT_EQ(0, platformFaults.livePages);
}

}  // namespace
