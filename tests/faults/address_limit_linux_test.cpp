// Calls under a limit on the address space (RLIMIT_AS), raised step by step
// from what the process already uses: each call either fails cleanly
// (result 0, checksum 0) or gives the checksum of the call without a limit.
// A file that opened but could not be read for want of address space must
// fail the call, never be skipped as if it were missing.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/page_cache.h"
#include "support/address_space_linux.h"
#include "support/revision_check.h"

namespace {

const char kFormula[] = "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B";

// Exit codes of the child.
enum SweepEnd { kSweepHeld = 0, kWrongChecksum = 1, kNeverUnreadable = 2, kNeverMeasured = 3, kNoLimit = 4 };

// In a child process, which alone lives under the limit. No allocation but
// the library's own happens between setting a limit and lifting it.
int SweepLimits(uint32_t clean) {
    const ReferenceSet& ref = References();
    struct rlimit unlimited;
    if (getrlimit(RLIMIT_AS, &unlimited) != 0) return kNoLimit;
    int unreadable = 0, measured = 0;
    for (uint64_t extra = 0; extra <= (uint64_t(3) << 20); extra += 64 * 1024) {
        // Every call must map its own read buffer.
        for (void* kept = TakeCachedReadBuffer(); kept != nullptr; kept = TakeCachedReadBuffer()) {
            munmap(kept, kReadBufferSize);
        }
        uint32_t version = 0, checksum = 0xDEADBEEF;
        char stamp[kStampCapacity];
        RevisionReport report = {};
        struct rlimit limit = unlimited;
        limit.rlim_cur = rlim_t(AddressSpaceInUse() + extra);
        if (setrlimit(RLIMIT_AS, &limit) != 0) return kNoLimit;
        int result = CheckRevisionWithHost(ref.paths.host.c_str(), ref.paths.versionFile.c_str(),
                                           ref.paths.file2.c_str(), ref.paths.file3.c_str(), kFormula, &version,
                                           &checksum, stamp, &report);
        setrlimit(RLIMIT_AS, &unlimited);
        if (result == 1 && checksum != clean) return kWrongChecksum;
        if (result == 0 && checksum != 0) return kWrongChecksum;
        unreadable += report.outcome == kRevisionFileUnreadable;
        measured += result == 1;
    }
    if (unreadable == 0) return kNeverUnreadable;
    return measured == 0 ? kNeverMeasured : kSweepHeld;
}

TEST(AddressLimit, NoWrongChecksumUnderAnyLimit) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
    const ReferenceSet& ref = References();
    RevisionCall clean = CallCheckRevision(ref.paths.host, ref.paths.versionFile, ref.paths.file2, ref.paths.file3,
                                           kFormula);
    ASSERT_EQ(clean.checksum, 0x44202C3Eu);
    fflush(stdout);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(SweepLimits(clean.checksum));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), kSweepHeld);
}

}  // namespace
