// Files that only Linux can put in the way: a FIFO (the open must not wait
// for a writer), a file we may not read, and a file larger than 4 GiB (too
// large to map in 32 bits; the directory reports the low 32 bits of its size).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/faults.h"
#include "platform/platform.h"
#include "support/pe_fixture.h"
#include "support/test_paths.h"

namespace {

TEST(FileViewLinux, FifoIsRefusedWithoutBlocking) {
    std::string path = TestScratchDirectory("file-view-fifo") + "/pipe";
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    FileView view;
    EXPECT_EQ(0, MapFileView(path.c_str(), &view));
    FixedVersionInfo info;
    EXPECT_EQ(0, ReadFixedVersionInfo(path.c_str(), &info));
    EXPECT_EQ(0, platformFaults.liveViews);
    EXPECT_EQ(0, platformFaults.livePages);
}

TEST(FileViewLinux, UnreadableFileIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    std::string path = TestScratchDirectory("file-view-unreadable") + "/secret.bin";
    ASSERT_TRUE(WriteBytesToFile(path, std::vector<uint8_t>(2048, 1)));
    ASSERT_EQ(0, chmod(path.c_str(), 0));
    FileView view;
    EXPECT_EQ(0, MapFileView(path.c_str(), &view));
    EXPECT_EQ(0, platformFaults.liveViews);
    DirectoryEntry entry;
    EXPECT_EQ(1, FindDirectoryEntry(path.c_str(), &entry));  // the directory still lists it
    EXPECT_EQ(2048u, entry.sizeLow);
}

TEST(FileViewLinux, FileLargerThan4GiB) {
    std::string path = TestScratchDirectory("file-view-large") + "/large.bin";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    int grown = ftruncate(fd, off_t(0x100000000LL + 1500));  // sparse: no data written
    close(fd);
    if (grown != 0) GTEST_SKIP() << "this file system holds no file of 4 GiB";
    DirectoryEntry entry;
    ASSERT_EQ(1, FindDirectoryEntry(path.c_str(), &entry));
    EXPECT_EQ(1500u, entry.sizeLow);
    FileView view;
    EXPECT_EQ(0, MapFileView(path.c_str(), &view));
    EXPECT_EQ(0, platformFaults.liveViews);
    unlink(path.c_str());
}

}  // namespace
