// Files that only Linux can put in the way: a FIFO (the open must not wait
// for a writer), a file we may not read, and a file larger than 4 GiB (too
// large to map in 32 bits; the directory reports the low 32 bits of its size).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/faults.h"
#include "platform/platform.h"
#include "support/pe_fixture.h"
#include "support/test_paths.h"

namespace {

TEST(FileViewLinux, FifoIsRefusedWithoutBlocking) {
    std::string path = TestScratchDirectory("file-view-fifo") + "/pipe";
    unlink(path.c_str());  // left by an earlier run
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    FileView view;
    EXPECT_EQ(0, MapFileView(path.c_str(), &view));
    FixedVersionInfo info;
    EXPECT_EQ(0, ReadFixedVersionInfo(path.c_str(), &info));
    EXPECT_EQ(0, platformFaults.liveViews);
    EXPECT_EQ(0, platformFaults.livePages);
}

// 1 when MapFileView refuses path and leaves no view. As root, which reads
// every file, the check runs in a child process that has become "nobody".
int RefusedWithoutPrivileges(const std::string& path) {
    if (geteuid() != 0) {
        FileView view;
        return MapFileView(path.c_str(), &view) == 0 && platformFaults.liveViews == 0;
    }
    pid_t child = fork();
    if (child < 0) return 0;
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        FileView view;
        _exit(MapFileView(path.c_str(), &view) == 0 && platformFaults.liveViews == 0 ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileViewLinux, UnreadableFileIsRefused) {
    std::string path = TestScratchDirectory("file-view-unreadable") + "/secret.bin";
    ASSERT_TRUE(WriteBytesToFile(path, std::vector<uint8_t>(2048, 1)));
    ASSERT_EQ(0, chmod(path.c_str(), 0));
    EXPECT_TRUE(RefusedWithoutPrivileges(path));
    DirectoryEntry entry;
    EXPECT_EQ(1, FindDirectoryEntry(path.c_str(), &entry));  // the directory still lists it
    EXPECT_EQ(2048u, entry.sizeLow);
    // The same check on a readable file maps it: the refusal above is the
    // permission's doing.
    ASSERT_EQ(0, chmod(path.c_str(), 0644));
    EXPECT_FALSE(RefusedWithoutPrivileges(path));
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
