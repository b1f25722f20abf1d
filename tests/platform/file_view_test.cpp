// Read-only views of whole files: the bytes and the size of a file that can
// be mapped; 0 and nothing left open for every file that can't; each
// injected fault fails the view it hits and leaves nothing behind.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "platform/faults.h"
#include "platform/platform.h"
#include "support/pe_fixture.h"
#include "support/reference_files.h"
#include "support/test_paths.h"

namespace {

TEST(FileView, MapsTheWholeFile) {
    std::string dir = TestScratchDirectory("file-view");
    ReferencePaths paths;
    ASSERT_TRUE(WriteReferenceFiles(dir, &paths));
    FileView view;
    ASSERT_EQ(1, MapFileView(paths.file3.c_str(), &view));
    EXPECT_EQ(1, platformFaults.liveViews);
    EXPECT_EQ(3000u, view.sizeLow);
    EXPECT_EQ(3000u, view.mappedSize);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < 3000; i++) wrong += view.data[i] != 0xFF;
    EXPECT_EQ(0u, wrong);
    UnmapFileView(&view);
    EXPECT_EQ(0, platformFaults.liveViews);

    // The host stand-in holds the words 0..511: word 300 at byte 1200.
    ASSERT_EQ(1, MapFileView(paths.host.c_str(), &view));
    EXPECT_EQ(2048u, view.sizeLow);
    const uint8_t* word = view.data + 4 * 300;
    EXPECT_EQ(300u, uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 |
                        uint32_t(word[3]) << 24);
    UnmapFileView(&view);
    EXPECT_EQ(0, platformFaults.liveViews);
}

TEST(FileView, FilesThatCannotBeMapped) {
    std::string dir = TestScratchDirectory("file-view-none");
    ASSERT_TRUE(WriteBytesToFile(dir + "/empty.bin", {}));
    const std::string paths[] = {dir + "/empty.bin", dir + "/missing.bin", dir, ""};
    for (const std::string& path : paths) {
        FileView view;
        EXPECT_EQ(0, MapFileView(path.c_str(), &view)) << "'" << path << "'";
        EXPECT_EQ(0, platformFaults.liveViews) << path;
    }
}

// Opening and mapping are one fault each: the first fails before the file
// is opened, the second after, and the file is closed again (a fresh view
// of the same file succeeds at once).
TEST(FileView, InjectedFaultsFailTheViewAndLeaveNothing) {
    std::string dir = TestScratchDirectory("file-view-faults");
    std::string path = dir + "/data.bin";
    ASSERT_TRUE(WriteBytesToFile(path, std::vector<uint8_t>(1024, 0x5A)));
    for (PlatformOperation operation : {kOpenFile, kMapFile}) {
        for (uint32_t failAt = 1; failAt <= 2; failAt++) {
            ResetFaults();
            platformFaults.failAt[operation] = failAt;
            FileView first, second;
            int firstMapped = MapFileView(path.c_str(), &first);
            if (firstMapped) UnmapFileView(&first);
            int secondMapped = MapFileView(path.c_str(), &second);
            if (secondMapped) {
                EXPECT_EQ(0x5A, second.data[1023]);
                UnmapFileView(&second);
            }
            EXPECT_EQ(failAt != 1, firstMapped) << operation << " " << failAt;
            EXPECT_EQ(failAt != 2, secondMapped) << operation << " " << failAt;
            EXPECT_EQ(1u, platformFaults.failures);
            EXPECT_EQ(2u, platformFaults.calls[kOpenFile]);
            EXPECT_EQ(0, platformFaults.liveViews);
        }
    }
    ResetFaults();
}

// A missing file fails at the open: the mapping is never tried.
TEST(FileView, OpenFailureIsNotAMappingAttempt) {
    std::string dir = TestScratchDirectory("file-view-count");
    ResetFaults();
    FileView view;
    EXPECT_EQ(0, MapFileView((dir + "/missing.bin").c_str(), &view));
    EXPECT_EQ(0, MapFileView(dir.c_str(), &view));
    EXPECT_EQ(2u, platformFaults.calls[kOpenFile]);
    EXPECT_EQ(0u, platformFaults.calls[kMapFile]);
    ResetFaults();
}

TEST(HostModule, PathOfThisTestProgram) {
    char path[260];
    GetHostModulePath(path, sizeof path);
    std::string text = path;
    ASSERT_FALSE(text.empty());
    EXPECT_NE(std::string::npos, text.find("platform_tests")) << text;
    FileView view;
    ASSERT_EQ(1, MapFileView(path, &view));
    // An executable starts with its format's magic: "MZ" or "\x7F" "ELF".
    EXPECT_TRUE((view.data[0] == 'M' && view.data[1] == 'Z') ||
                (view.data[0] == 0x7F && view.data[1] == 'E'));
    UnmapFileView(&view);
}

TEST(HostModule, TooSmallBufferStaysTerminated) {
    char path[8];
    memset(path, 'x', sizeof path);
    GetHostModulePath(path, sizeof path);
    EXPECT_LT(strlen(path), sizeof path);
}

}  // namespace
