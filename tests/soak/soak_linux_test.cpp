// 100,000 calls in one process leave the resident size and the number of
// mappings where they were after a warm-up: with the same few formulas, and
// with a step never seen before at every call, which makes the step-image
// cache give up an image for each one it keeps.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "platform/faults.h"
#include "program/step_cache.h"
#include "revcheck.h"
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

TEST(Soak, ManyDistinctStepsLeaveTheProcessFlat) {
    auto compileAndFree = [](uint32_t n) {
        // Seventeen statements, each an addition or a subtraction by its
        // bit of n: a step text of its own for every n below 2^17.
        std::string text = "4 A=A^S";
        for (uint32_t bit = 0; bit < 17; bit++) text += (n >> bit) & 1 ? " B=B+A" : " B=B-A";
        text += " C=C^B";
        revcheck_formula* formula = nullptr;
        int ok = revcheck_compile(text.c_str(), &formula, nullptr);
        revcheck_free(formula);
        return ok;
    };
    static_assert(2 * kStepCacheImages + kCalls < (1u << 17), "the steps below must be distinct");
    // Twice the cache's bound first, so that it is full and gives up one
    // image for each new one from then on.
    uint32_t n = 1;
    for (; n <= 2 * kStepCacheImages; n++) ASSERT_EQ(compileAndFree(n), 1) << n;
    long residentBefore = ResidentKiB();
    long mappingsBefore = MappingCount();
    int32_t pagesBefore = platformFaults.livePages;
    uint32_t failed = 0;
    for (uint32_t i = 0; i < kCalls; i++, n++) failed += compileAndFree(n) != 1;
    long residentAfter = ResidentKiB();
    long mappingsAfter = MappingCount();
    printf("%u distinct steps: resident %ld -> %ld KiB, mappings %ld -> %ld\n", kCalls, residentBefore,
           residentAfter, mappingsBefore, mappingsAfter);
    StepCacheCounts counts = CountStepCache();
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(counts.images, kStepCacheImages);
    EXPECT_EQ(counts.referenced, 0u);
    EXPECT_EQ(platformFaults.livePages, pagesBefore);
    EXPECT_LE(mappingsAfter, mappingsBefore + 2);
#if !defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer the compilations' released heap blocks fill
    // its quarantine by several MiB; the pages and mappings above count the
    // library's own memory there.
    EXPECT_LE(residentAfter, residentBefore + kResidentSlackKiB);
#endif
}
