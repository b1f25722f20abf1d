// Files opened for measuring: the size and the bytes of a file, piece by
// piece; 0 and nothing left open for every file that is skipped; each
// injected fault fails what it hits and leaves nothing behind.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "platform/faults.h"
#include "platform/platform.h"
#include "support/pe_fixture.h"
#include "support/reference_files.h"
#include "support/test_paths.h"

namespace {

uint32_t WordAt(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

TEST(FileView, ReadsTheFile) {
    std::string dir = TestScratchDirectory("file-view");
    ReferencePaths paths;
    ASSERT_TRUE(WriteReferenceFiles(dir, &paths));
    FileView view;
    ViewFailure failure = {kViewUnreadable, 1};
    ASSERT_EQ(1, OpenFileView(paths.file3.c_str(), &view, &failure, kPathAnsi));
    EXPECT_EQ(kViewOpened, failure.kind);
    EXPECT_EQ(0u, failure.systemError);
    EXPECT_EQ(1, platformFaults.liveViews);
    EXPECT_EQ(3000u, view.size);
    ASSERT_EQ(1, ReadFilePiece(&view, 0, 3000));
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < 3000; i++) wrong += view.data[i] != 0xFF;
    EXPECT_EQ(0u, wrong);
    // Nothing past the end of the file.
    EXPECT_EQ(0, ReadFilePiece(&view, 2048, 1024));
    CloseFileView(&view);
    EXPECT_EQ(0, platformFaults.liveViews);

    // The host stand-in holds the words 0..511: word 300 at byte 1200.
    ASSERT_EQ(1, OpenFileView(paths.host.c_str(), &view, &failure, kPathAnsi));
    EXPECT_EQ(2048u, view.size);
    ASSERT_EQ(1, ReadFilePiece(&view, 1024, 1024));
    EXPECT_EQ(300u, WordAt(view.data + 4 * 300 - 1024));
    CloseFileView(&view);
    EXPECT_EQ(0, platformFaults.liveViews);
}

// Pieces of a file larger than one piece hold the bytes at their offsets,
// the last one cut to the end of the file.
TEST(FileView, PiecesFrontToBack) {
    std::string path = TestScratchDirectory("file-view-pieces") + "/words.bin";
    const uint32_t words = (2 * kFilePieceSize + 4096) / 4;
    std::vector<uint8_t> bytes(size_t(words) * 4);
    // Little-endian words whatever the host's byte order, as WordAt reads them.
    for (uint32_t i = 0; i < words; i++) {
        for (uint32_t b = 0; b < 4; b++) bytes[size_t(i) * 4 + b] = uint8_t(i >> (8 * b));
    }
    ASSERT_TRUE(WriteBytesToFile(path, bytes));
    FileView view;
    ViewFailure failure;
    ASSERT_EQ(1, OpenFileView(path.c_str(), &view, &failure, kPathAnsi));
    for (uint64_t offset = 0; offset < bytes.size(); offset += kFilePieceSize) {
        uint64_t left = bytes.size() - offset;
        uint32_t length = left < kFilePieceSize ? uint32_t(left) : kFilePieceSize;
        ASSERT_EQ(1, ReadFilePiece(&view, offset, length)) << offset;
        EXPECT_EQ(uint32_t(offset / 4), WordAt(view.data)) << offset;
        EXPECT_EQ(0, memcmp(view.data, &bytes[offset], length)) << offset;
    }
    EXPECT_EQ(0, ReadFilePiece(&view, 0, kFilePieceSize + 1));
    CloseFileView(&view);
    EXPECT_EQ(0, platformFaults.liveViews);
}

// Each skipped file with the reason it is skipped for, and nothing left
// open. A path through a file, as if it were a directory, names nothing.
TEST(FileView, FilesThatAreSkipped) {
    std::string dir = TestScratchDirectory("file-view-none");
    ASSERT_TRUE(WriteBytesToFile(dir + "/empty.bin", {}));
    ASSERT_TRUE(WriteBytesToFile(dir + "/plain.bin", std::vector<uint8_t>(16, 1)));
    const struct {
        std::string path;
        FileViewFailure kind;
    } cases[] = {
        {dir + "/empty.bin", kViewEmpty},
        {dir + "/missing.bin", kViewMissing},
        {dir + "/no-such-folder/missing.bin", kViewMissing},
        {dir + "/plain.bin/inside.bin", kViewMissing},
        {dir, kViewNotRegular},
        {"", kViewMissing},
    };
    for (const auto& c : cases) {
        FileView view;
        ViewFailure failure = {kViewOpened, 1};
        EXPECT_EQ(0, OpenFileView(c.path.c_str(), &view, &failure, kPathAnsi)) << "'" << c.path << "'";
        EXPECT_EQ(c.kind, failure.kind) << "'" << c.path << "'";
        EXPECT_EQ(0u, failure.systemError) << "'" << c.path << "'";
        EXPECT_EQ(0, platformFaults.liveViews) << c.path;
        // The service API's encoding skips each for the same reason.
        EXPECT_EQ(0, OpenFileView(c.path.c_str(), &view, &failure, kPathUtf8)) << "'" << c.path << "'";
        EXPECT_EQ(c.kind, failure.kind) << "UTF-8 '" << c.path << "'";
    }
}

// The open is one fault, before the file is opened: the file is skipped. The
// read is another, after: the piece is not there, and closing leaves nothing.
TEST(FileView, InjectedFaultsFailAndLeaveNothing) {
    std::string dir = TestScratchDirectory("file-view-faults");
    std::string path = dir + "/data.bin";
    ASSERT_TRUE(WriteBytesToFile(path, std::vector<uint8_t>(1024, 0x5A)));
    for (PlatformOperation operation : {kOpenFile, kReadFile}) {
        for (uint32_t failAt = 1; failAt <= 2; failAt++) {
            ResetFaults();
            platformFaults.failAt[operation] = failAt;
            int read[2] = {0, 0};
            for (int round = 0; round < 2; round++) {
                FileView view;
                ViewFailure failure;
                if (!OpenFileView(path.c_str(), &view, &failure, kPathAnsi)) {
                    // An injected open fails as a refused open does: skipped
                    // with the system's reason.
                    EXPECT_EQ(kViewNotOpened, failure.kind);
                    EXPECT_NE(0u, failure.systemError);
                    continue;
                }
                read[round] = ReadFilePiece(&view, 0, 1024) && view.data[1023] == 0x5A;
                CloseFileView(&view);
            }
            EXPECT_EQ(failAt != 1, read[0]) << operation << " " << failAt;
            EXPECT_EQ(failAt != 2, read[1]) << operation << " " << failAt;
            EXPECT_EQ(1u, platformFaults.failures);
            EXPECT_EQ(2u, platformFaults.calls[kOpenFile]);
            EXPECT_EQ(0, platformFaults.liveViews);
        }
    }
    ResetFaults();
}

// A missing file fails at the open: nothing is read.
TEST(FileView, OpenFailureIsNotARead) {
    std::string dir = TestScratchDirectory("file-view-count");
    ResetFaults();
    FileView view;
    ViewFailure failure;
    EXPECT_EQ(0, OpenFileView((dir + "/missing.bin").c_str(), &view, &failure, kPathAnsi));
    EXPECT_EQ(0, OpenFileView(dir.c_str(), &view, &failure, kPathAnsi));
    EXPECT_EQ(2u, platformFaults.calls[kOpenFile]);
    EXPECT_EQ(0u, platformFaults.calls[kReadFile]);
    ResetFaults();
}

TEST(HostModule, ViewOfThisTestProgram) {
    char path[260];
    GetHostModulePath(path, sizeof path);
    std::string text = path;
    ASSERT_FALSE(text.empty());
    EXPECT_NE(std::string::npos, text.find("platform_tests")) << text;
    FileView view;
    ViewFailure failure;
    ASSERT_EQ(1, OpenHostModuleView(&view, &failure));
    FileView byPath;
    ASSERT_EQ(1, OpenFileView(path, &byPath, &failure, kPathAnsi));
    EXPECT_EQ(view.size, byPath.size);
    // An executable starts with its format's magic: "MZ" or "\x7F" "ELF".
    ASSERT_EQ(1, ReadFilePiece(&view, 0, 2));
    EXPECT_TRUE((view.data[0] == 'M' && view.data[1] == 'Z') || (view.data[0] == 0x7F && view.data[1] == 'E'));
    CloseFileView(&byPath);
    CloseFileView(&view);
    EXPECT_EQ(0, platformFaults.liveViews);
}

TEST(HostModule, TooSmallBufferStaysTerminated) {
    char path[8];
    memset(path, 'x', sizeof path);
    GetHostModulePath(path, sizeof path);
    // Not strlen, which the compiler may take to be below the array's size.
    EXPECT_NE(memchr(path, '\0', sizeof path), nullptr);
}

}  // namespace
