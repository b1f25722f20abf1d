// Failure injection over whole calls of the entry: for every k, the k-th page
// allocation (then the k-th protection change, file open, file read) of
// one call fails, until a call runs with no fault hit. Every call must end
// cleanly: 0 with checksum 0, or 1 with the checksum of the same call
// without the files it could not measure; every page and view released; and
// the next call, with no fault, gives the reference results.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine_choice.h"
#include "platform/faults.h"
#include "program/step_cache.h"
#include "support/revision_check.h"

namespace {

const char* const kFormulas[] = {
    "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B",
    // Upper bytes: the rotations are records of their own, allocated by a pass.
    "C=9 4 A=A^S B3=B3+A1 C=C+B",
};

const char* OperationName(PlatformOperation operation) {
    switch (operation) {
    case kAllocatePages: return "page allocation";
    case kProtectPages: return "protection change";
    case kOpenFile: return "file open";
    case kReadFile: return "file read";
    default: return "?";
    }
}

// What a clean call gives with each subset of the three measured files
// missing: bit 0 the host module file, bit 1 file2, bit 2 file3 present.
struct Expected {
    RevisionCall bySubset[8];
};

Expected ExpectedResults(const char* formula) {
    const ReferenceSet& ref = References();
    const std::string missing = ref.dir + "/missing";
    Expected e;
    for (uint32_t present = 0; present < 8; present++) {
        e.bySubset[present] = CallCheckRevision(present & 1 ? ref.paths.host : missing, ref.paths.versionFile,
                                                present & 2 ? ref.paths.file2 : missing,
                                                present & 4 ? ref.paths.file3 : missing, formula);
    }
    return e;
}

void InjectEveryFault(PlatformOperation operation, const char* formula) {
    const ReferenceSet& ref = References();
    Expected expected = ExpectedResults(formula);
    const RevisionCall& clean = expected.bySubset[7];
    ASSERT_EQ(clean.result, 1) << formula;
    ASSERT_EQ(clean.report.filesMeasured, 7u) << formula;

    uint32_t hits = 0;
    for (uint32_t k = 1; k < 10000; k++) {
        // Every call builds its step anew, so that the faults reach the
        // builder's paths, not only a hit of the step-image cache.
        FlushStepCache();
        int32_t pagesBefore = platformFaults.livePages;
        int32_t viewsBefore = platformFaults.liveViews;
        ResetFaults();
        platformFaults.failAt[operation] = k;
        RevisionCall call = CallCheckRevision(ref.paths.host, ref.paths.versionFile, ref.paths.file2, ref.paths.file3,
                                              formula);
        uint32_t failures = platformFaults.failures;
        ResetFaults();
        std::string where = std::string(OperationName(operation)) + " " + std::to_string(k) + " of \"" + formula + "\"";

        // A build that failed leaves nothing in the cache; one that did not
        // leaves its image there, and nothing references it after the call.
        StepCacheCounts cached = CountStepCache();
        if (call.report.outcome == kRevisionNoMemory) {
            EXPECT_EQ(cached.images, 0u) << where;
        }
        EXPECT_EQ(cached.referenced, 0u) << where;
        FlushStepCache();
        EXPECT_EQ(platformFaults.livePages, pagesBefore) << where << ": pages left allocated";
        EXPECT_EQ(platformFaults.liveViews, viewsBefore) << where << ": views left mapped";
        EXPECT_TRUE(call.version == kReferenceVersion || call.version == 0) << where;
        EXPECT_TRUE(call.stamp == kReferenceStamp || call.stamp.empty()) << where;
        if (call.result == 0) {
            EXPECT_EQ(call.checksum, 0u) << where;
        } else {
            ASSERT_EQ(call.result, 1) << where;
            uint32_t present = call.report.filesMeasured & 7;
            const RevisionCall& same = expected.bySubset[present];
            EXPECT_EQ(call.checksum, same.checksum) << where << " with files " << present;
            EXPECT_EQ(call.report.a, same.report.a) << where;
            EXPECT_EQ(call.report.b, same.report.b) << where;
            // One fault skips one file at most.
            EXPECT_TRUE(present == 7 || present == 6 || present == 5 || present == 3) << where << ": " << present;
        }

        // The next call, with no fault, is the clean one.
        RevisionCall next = CallCheckRevision(ref.paths.host, ref.paths.versionFile, ref.paths.file2, ref.paths.file3,
                                              formula);
        EXPECT_EQ(next.result, 1) << where << ": the call after";
        EXPECT_EQ(next.checksum, clean.checksum) << where << ": the call after";
        EXPECT_EQ(next.version, kReferenceVersion) << where << ": the call after";
        EXPECT_EQ(next.stamp, kReferenceStamp) << where << ": the call after";

        if (failures == 0) {
            // No fault hit: the call was the clean one, and k is past the last call.
            EXPECT_EQ(call.result, 1) << where;
            EXPECT_EQ(call.checksum, clean.checksum) << where;
            EXPECT_EQ(call.report.filesMeasured, 7u) << where;
            break;
        }
        hits++;
        if (::testing::Test::HasFailure()) break;  // one faulty k is enough to read
    }
    printf("%s: %u calls each failed once (\"%s\")\n", OperationName(operation), hits, formula);
    EXPECT_GT(hits, 0u) << OperationName(operation) << " is never used by a call";
}

}  // namespace

TEST(FaultInjection, EveryPageAllocation) {
    for (const char* formula : kFormulas) InjectEveryFault(kAllocatePages, formula);
}

TEST(FaultInjection, EveryProtectionChange) {
    if (ChosenEngine() == kEnginePortable) GTEST_SKIP() << "the portable engine changes no protection";
    for (const char* formula : kFormulas) InjectEveryFault(kProtectPages, formula);
}

TEST(FaultInjection, EveryFileOpen) {
    for (const char* formula : kFormulas) InjectEveryFault(kOpenFile, formula);
}

TEST(FaultInjection, EveryFileRead) {
    for (const char* formula : kFormulas) InjectEveryFault(kReadFile, formula);
}

// A refused formula allocates and releases what it compiled; faults on that
// way give the same refusal.
TEST(FaultInjection, RefusedFormulaUnderPageFaults) {
    const ReferenceSet& ref = References();
    // A first clean call makes the compiler's scratch buffers, which are kept
    // for the life of the process, so that they are not counted below.
    CallCheckRevision(ref.paths.host, ref.paths.versionFile, ref.paths.file2, ref.paths.file3, "4 A=A^D B=B+A");
    for (uint32_t k = 1; k < 1000; k++) {
        int32_t pagesBefore = platformFaults.livePages;
        ResetFaults();
        platformFaults.failAt[kAllocatePages] = k;
        RevisionCall call = CallCheckRevision(ref.paths.host, ref.paths.versionFile, ref.paths.file2, ref.paths.file3,
                                              "4 A=A^D B=B+A");
        uint32_t failures = platformFaults.failures;
        ResetFaults();
        EXPECT_EQ(call.result, 0) << k;
        EXPECT_EQ(call.checksum, 0u) << k;
        EXPECT_EQ(platformFaults.livePages, pagesBefore) << k;
        if (failures == 0) break;
    }
}
