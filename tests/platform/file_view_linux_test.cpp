// Files that only Linux can put in the way: a FIFO (the open must not wait
// for a writer), a file we may not read, a file cut short while it is open,
// and sparse files of 2 to 4 GiB (read in pieces by every build) and of 4 GiB
// or more (skipped; the directory reports the low 32 bits of its size).
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/faults.h"
#include "platform/platform.h"
#include "support/linux_refusals.h"
#include "support/pe_fixture.h"
#include "support/test_paths.h"

namespace {

TEST(FileViewLinux, FifoIsRefusedWithoutBlocking) {
    std::string path = TestScratchDirectory("file-view-fifo") + "/pipe";
    unlink(path.c_str());  // left by an earlier run
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    FileView view;
    ViewFailure failure;
    EXPECT_EQ(0, OpenFileView(path.c_str(), &view, &failure, kPathAnsi));
    EXPECT_EQ(kViewNotRegular, failure.kind);
    FixedVersionInfo info;
    EXPECT_EQ(0, ReadFixedVersionInfo(path.c_str(), &info, kPathAnsi));
    EXPECT_EQ(0, platformFaults.liveViews);
    EXPECT_EQ(0, platformFaults.livePages);
}

// 1 when OpenFileView skips path as one the system would not open, for lack
// of permission, and leaves no view. As root, which reads every file, the
// check runs in a child process that has become "nobody".
int SkippedAsNotPermitted(const std::string& path) {
    auto check = [&path]() {
        FileView view;
        ViewFailure failure;
        return OpenFileView(path.c_str(), &view, &failure, kPathAnsi) == 0 && failure.kind == kViewNotOpened &&
               failure.systemError == EACCES && platformFaults.liveViews == 0;
    };
    if (geteuid() != 0) return check();
    pid_t child = fork();
    if (child < 0) return 0;
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileViewLinux, UnreadableFileIsRefused) {
    std::string path = TestScratchDirectory("file-view-unreadable") + "/secret.bin";
    ASSERT_TRUE(WriteBytesToFile(path, std::vector<uint8_t>(2048, 1)));
    ASSERT_EQ(0, chmod(path.c_str(), 0));
    EXPECT_TRUE(SkippedAsNotPermitted(path));
    DirectoryEntry entry;
    EXPECT_EQ(1, FindDirectoryEntry(path.c_str(), &entry, kPathAnsi));  // the directory still lists it
    EXPECT_EQ(2048u, entry.sizeLow);
    // The same check on a readable file maps it: the refusal above is the
    // permission's doing.
    ASSERT_EQ(0, chmod(path.c_str(), 0644));
    EXPECT_FALSE(SkippedAsNotPermitted(path));
}

// Refusals that root meets too carry the system's own error number; a
// device is not a regular file (the table of support/linux_refusals.h).
TEST(FileViewLinux, RefusalsCarryTheSystemError) {
    const std::vector<LinuxRefusal> cases = MakeLinuxRefusals(TestScratchDirectory("file-view-refusals"));
    ASSERT_FALSE(cases.empty());
    for (const LinuxRefusal& c : cases) {
        FileView view;
        ViewFailure failure;
        int opened = OpenFileView(c.path.c_str(), &view, &failure, kPathAnsi);
        EXPECT_EQ(0, opened) << c.path;
        // A view that opened against expectation is closed, so that the
        // live count the later tests check stays right.
        if (opened) CloseFileView(&view);
        EXPECT_EQ(c.view, failure.kind) << c.path;
        EXPECT_EQ(c.systemError, failure.systemError) << c.path;
    }
    EXPECT_EQ(0, platformFaults.liveViews);
}

TEST(FileViewLinux, FileLargerThan4GiB) {
    std::string path = TestScratchDirectory("file-view-sparse") + "/large.bin";
    if (!WriteSparseFile(path, 0x100000000LL + 1500, {})) GTEST_SKIP() << "this file system holds no file of 4 GiB";
    DirectoryEntry entry;
    ASSERT_EQ(1, FindDirectoryEntry(path.c_str(), &entry, kPathAnsi));
    EXPECT_EQ(1500u, entry.sizeLow);
    FileView view;
    ViewFailure failure;
    EXPECT_EQ(0, OpenFileView(path.c_str(), &view, &failure, kPathAnsi));
    EXPECT_EQ(kViewTooLarge, failure.kind);
    EXPECT_EQ(0, platformFaults.liveViews);
    unlink(path.c_str());
}

// Between 2 and 4 GiB: opened in both builds, its last piece read.
TEST(FileViewLinux, FileOf3GiBIsReadInPieces) {
    const uint64_t size = 0xC0000000ull + 4096;
    std::string path = TestScratchDirectory("file-view-sparse") + "/three.bin";
    // The bytes 1, 2, 3, 4 end the file.
    if (!WriteSparseFile(path, size, {{size - 4, 0x04030201}})) {
        GTEST_SKIP() << "this file system holds no file of 3 GiB";
    }
    FileView view;
    ViewFailure failure;
    ASSERT_EQ(1, OpenFileView(path.c_str(), &view, &failure, kPathAnsi));
    EXPECT_EQ(size, view.size);
    ASSERT_EQ(1, ReadFilePiece(&view, size - 4096, 4096));
    EXPECT_EQ(0, view.data[0]);
    EXPECT_EQ(4, view.data[4095]);
    CloseFileView(&view);
    unlink(path.c_str());
}

// A file cut short after it was opened: the read fails, nothing faults, and
// the file is still closed cleanly.
TEST(FileViewLinux, FileCutShortFailsTheRead) {
    std::string path = TestScratchDirectory("file-view-cut") + "/cut.bin";
    ASSERT_TRUE(WriteBytesToFile(path, std::vector<uint8_t>(3 * 4096, 9)));
    FileView view;
    ViewFailure failure;
    ASSERT_EQ(1, OpenFileView(path.c_str(), &view, &failure, kPathAnsi));
    ASSERT_EQ(0, truncate(path.c_str(), 4096));
    EXPECT_EQ(1, ReadFilePiece(&view, 0, 4096));
    EXPECT_EQ(0, ReadFilePiece(&view, 4096, 8192));
    EXPECT_EQ(0, ReadFilePiece(&view, 0, 3 * 4096));
    CloseFileView(&view);
    EXPECT_EQ(0, platformFaults.liveViews);
}

}  // namespace
