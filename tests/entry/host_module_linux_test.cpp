// The host module file is the running executable itself, whatever has become
// of its name: a copy of this test program started from a path longer than
// 260 bytes, or that deletes itself or has another file put in its place
// before it calls CheckRevision, must still measure its own bytes, never a
// file planted under its name, its cut name or its "(deleted)" name.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "revcheck.h"
#include "revision_call.h"
#include "support/own_executable.h"
#include "support/pe_fixture.h"
#include "support/test_paths.h"

namespace {

const char kChildVariable[] = "REVCHECK_HOST_MODULE_CHILD";
const char kFormula[] = "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B";

// What the child does to its own executable before the call.
enum ChildChange { kLeaveAlone, kDeleteItself, kReplaceItself };

// In a copy of this program started by the tests below: the change, then
// CheckRevision of the reference files, whose result and checksum go to the
// report file named in the variable.
TEST(HostModuleChild, ReportsItsChecksum) {
    const char* request = getenv(kChildVariable);
    if (request == nullptr) GTEST_SKIP() << "runs only in a copy started by the host module tests";
    int change = 0;
    char report[4096] = {0};
    ASSERT_EQ(sscanf(request, "%d %4095s", &change, report), 2);
    const std::string self = OwnExecutablePath();
    // The bytes a wrong lookup would measure: the reference host stand-in.
    const std::vector<uint8_t>& planted = References().host.bytes;
    if (change == kDeleteItself) {
        ASSERT_EQ(unlink(self.c_str()), 0);
        ASSERT_EQ(WriteBytesToFile(self + " (deleted)", planted), 1);
    } else if (change == kReplaceItself) {
        ASSERT_EQ(WriteBytesToFile(self + ".new", planted), 1);
        ASSERT_EQ(rename((self + ".new").c_str(), self.c_str()), 0);
    }
    const ReferenceSet& refs = References();
    uint32_t version = 0, checksum = 0;
    char stamp[kStampCapacity] = {0};
    int result = CheckRevision(refs.paths.versionFile.c_str(), refs.paths.file2.c_str(), refs.paths.file3.c_str(),
                               kFormula, &version, &checksum, stamp);
    FILE* out = fopen(report, "w");
    ASSERT_NE(out, nullptr);
    fprintf(out, "%d %u\n", result, checksum);
    fclose(out);
}

struct ChildReport {
    int result;  // -1 when the copy did not report
    uint32_t checksum;
};

// The checksum with this program's own bytes as the host module file.
uint32_t OwnChecksum() {
    const ReferenceSet& refs = References();
    RevisionCall call = CallCheckRevision(OwnExecutablePath(), refs.paths.versionFile, refs.paths.file2,
                                          refs.paths.file3, kFormula);
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.report.filesMeasured, 7u);
    return call.checksum;
}

// Copies this program to path and runs the copy's child test with the change.
ChildReport RunCopy(const std::string& path, ChildChange change, const std::string& dir) {
    std::ifstream source(OwnExecutablePath(), std::ios::binary);
    std::vector<uint8_t> self((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    if (self.empty() || !WriteBytesToFile(path, self) || chmod(path.c_str(), 0755) != 0) return {-1, 0};
    std::string report = dir + "/report.txt";
    unlink(report.c_str());
    std::string request = std::to_string(int(change)) + " " + report;
    pid_t child = fork();
    if (child == 0) {
        setenv(kChildVariable, request.c_str(), 1);
        execl(path.c_str(), path.c_str(), "--gtest_filter=HostModuleChild.*", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {-1, 0};
    }
    ChildReport got = {-1, 0};
    FILE* in = fopen(report.c_str(), "r");
    if (in == nullptr) return got;
    if (fscanf(in, "%d %u", &got.result, &got.checksum) != 2) got.result = -1;
    fclose(in);
    return got;
}

TEST(HostModuleLinux, DeletedOrReplacedExecutableIsStillItself) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const uint32_t own = OwnChecksum();
    const ReferenceSet& refs = References();
    ASSERT_NE(own, CallCheckRevision(refs.paths.host, refs.paths.versionFile, refs.paths.file2, refs.paths.file3,
                                     kFormula).checksum);
    for (ChildChange change : {kLeaveAlone, kDeleteItself, kReplaceItself}) {
        std::string dir = TestScratchDirectory("host-module-" + std::to_string(int(change)));
        ChildReport report = RunCopy(dir + "/host_copy", change, dir);
        EXPECT_EQ(report.result, 1) << "change " << change;
        EXPECT_EQ(report.checksum, own) << "change " << change;
    }
}

// A path of more than 260 bytes, with a file planted under its first 259
// bytes, the name a 260-byte lookup would have opened.
TEST(HostModuleLinux, LongPathIsNotCut) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const uint32_t own = OwnChecksum();
    std::string dir = TestScratchDirectory("host-module-long");
    while (dir.size() < 200) {
        dir += "/deeper-folder";
        mkdir(dir.c_str(), 0755);
    }
    std::string path = dir + "/" + std::string(300 - dir.size(), 'x') + "-host-copy";
    std::string cut = path.substr(0, 259);
    ASSERT_EQ(cut.find('/', dir.size() + 1), std::string::npos);  // the cut lies in the name
    ASSERT_EQ(WriteBytesToFile(cut, References().host.bytes), 1);
    ChildReport report = RunCopy(path, kLeaveAlone, dir);
    EXPECT_EQ(report.result, 1);
    EXPECT_EQ(report.checksum, own);
}

}  // namespace
