// 100,000 calls in one process leave the resident size and the number of
// mappings where they were after a warm-up.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include "platform/faults.h"
#include "support/revision_check.h"

namespace {

long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return -1;
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long MappingCount() {
    FILE* f = fopen("/proc/self/maps", "r");
    if (!f) return -1;
    long lines = 0;
    for (int c; (c = fgetc(f)) != EOF;) lines += c == '\n';
    fclose(f);
    return lines;
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers make each call slower, and the address sanitizer keeps
// released heap blocks in quarantine, which grows the resident size a little.
constexpr uint32_t kCalls = 20000;
constexpr long kResidentSlackKiB = 8192;
#else
constexpr uint32_t kCalls = 100000;
constexpr long kResidentSlackKiB = 1024;
#endif

}  // namespace

TEST(Soak, ManyCallsLeaveTheProcessFlat) {
    const ReferenceSet& ref = References();
    const char* formulas[] = {"A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B", "4 A=A^D", "1 A3=A3+S B=B^A"};
    for (uint32_t i = 0; i < 1000; i++) {
        CallCheckRevision(ref.paths.host, ref.paths.versionFile, ref.paths.file2, ref.paths.file3, formulas[i % 3]);
    }
    long residentBefore = ResidentKiB();
    long mappingsBefore = MappingCount();
    int32_t pagesBefore = platformFaults.livePages;
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < kCalls; i++) {
        RevisionCall call =
            CallCheckRevision(ref.paths.host, ref.paths.versionFile, ref.paths.file2, ref.paths.file3, formulas[i % 3]);
        if (i % 3 == 0 && call.checksum != 0x44202C3Eu) wrong++;
    }
    long residentAfter = ResidentKiB();
    long mappingsAfter = MappingCount();
    printf("%u calls: resident %ld -> %ld KiB, mappings %ld -> %ld\n", kCalls, residentBefore, residentAfter,
           mappingsBefore, mappingsAfter);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(platformFaults.livePages, pagesBefore);
    EXPECT_LE(mappingsAfter, mappingsBefore + 2);
    EXPECT_LE(residentAfter, residentBefore + kResidentSlackKiB);
}
