// What a revision check leaves behind: no pages, no views, and under faults
// of the platform either the right checksum or a refusal, never a wrong
// checksum reported as success. Calls from several threads at once get the
// results of calls one after another.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/engine_choice.h"
#include "platform/faults.h"
#include "program/step_cache.h"
#include "revision_call.h"

namespace {

RevisionCall CallOnReferences(const char* formula) {
    const ReferenceSet& refs = References();
    return CallCheckRevision(refs.paths.host, refs.paths.versionFile, refs.paths.file2, refs.paths.file3, formula);
}

const std::string kCaseOne = std::string("A=1 B=2 C=3 ") + kFormulaF;

TEST(Resources, SuccessiveCallsLeaveNoPagesOrViews) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const std::string tooLong = "4 A=A^S" + std::string(300, ' ');
    const char* formulas[] = {kCaseOne.c_str(), nullptr, "A=5 B=6 C=7 4 A=A*S", "4 A=A^D", "4 SA=B",
                              tooLong.c_str(), "2 C=C+S"};
    // The step-image cache keeps the images of the steps from their first
    // call on (unconfined ones too: the confinement is checked on the
    // program); every later call takes them from there.
    for (const char* formula : formulas) CallOnReferences(formula);
    const int32_t pages = platformFaults.livePages;
    const int32_t views = platformFaults.liveViews;
    for (int round = 0; round < 60; round++) {
        for (const char* formula : formulas) CallOnReferences(formula);
    }
    EXPECT_EQ(platformFaults.livePages, pages);
    EXPECT_EQ(platformFaults.liveViews, views);
}

// Fails the k-th call of operation, for k = 1, 2, ... until a call runs with
// no fault injected, and hands each call's result to check.
template <typename Check>
void SweepFaults(PlatformOperation operation, const char* formula, Check check) {
    ASSERT_EQ(CallOnReferences(formula).result, 1);
    for (uint32_t k = 1; k < 1000; k++) {
        // Each call misses the step-image cache, so that the faults reach
        // the builder, and what it cached is released before the count.
        FlushStepCache();
        const int32_t pages = platformFaults.livePages;
        const int32_t views = platformFaults.liveViews;
        ResetFaults();
        platformFaults.failAt[operation] = k;
        RevisionCall call = CallOnReferences(formula);
        uint32_t injected = platformFaults.failures;
        ResetFaults();
        FlushStepCache();
        EXPECT_EQ(platformFaults.livePages, pages) << "fault at call " << k;
        EXPECT_EQ(platformFaults.liveViews, views) << "fault at call " << k;
        if (injected == 0) {
            EXPECT_EQ(call.result, 1);
            return;
        }
        check(call, k);
    }
    ADD_FAILURE() << "faults never ran out";
}

TEST(Resources, FailedAllocationsGiveTheChecksumOrARefusal) {
    SweepFaults(kAllocatePages, kCaseOne.c_str(), [](const RevisionCall& call, uint32_t k) {
        if (call.result == 1) {
            EXPECT_EQ(call.checksum, 0x44202C3Eu) << "allocation " << k;
        } else {
            // A failed allocation is the memory's fault, never the formula's.
            EXPECT_EQ(call.checksum, 0u) << "allocation " << k;
            EXPECT_EQ(call.report.outcome, kRevisionNoMemory) << "allocation " << k;
        }
    });
}

TEST(Resources, ProtectionThatCannotChangeGivesNoWrongChecksum) {
    if (ChosenEngine() == kEnginePortable) GTEST_SKIP() << "the portable engine changes no protection";
    int runFailures = 0, buildFailures = 0;
    SweepFaults(kProtectPages, kCaseOne.c_str(), [&](const RevisionCall& call, uint32_t k) {
        if (call.result == 1) {
            EXPECT_EQ(call.checksum, 0x44202C3Eu) << "protection change " << k;
            EXPECT_EQ(call.report.outcome, kRevisionMeasured);
        } else {
            EXPECT_EQ(call.checksum, 0u) << "protection change " << k;
            EXPECT_TRUE(call.report.outcome == kRevisionNoMemory || call.report.outcome == kRevisionNotRun)
                << "protection change " << k;
            runFailures += call.report.outcome == kRevisionNotRun;
            buildFailures += call.report.outcome == kRevisionNoMemory;
        }
    });
    // The builder aims the tail jumps for 256 steps per block before the
    // images become executable, so every protection change of a call is the
    // builder's: the runs change none.
    EXPECT_GE(buildFailures, 1);
    EXPECT_EQ(runFailures, 0);
}

TEST(Resources, FilesThatCannotBeOpenedAreSkipped) {
    int skipped = 0;
    SweepFaults(kOpenFile, kCaseOne.c_str(), [&skipped](const RevisionCall& call, uint32_t k) {
        EXPECT_EQ(call.result, 1) << "file fault " << k;
        // The checksum is case one's, or that of one file skipped.
        if (call.report.filesMeasured != 7) {
            skipped++;
            EXPECT_NE(call.checksum, 0x44202C3Eu) << "file fault " << k;
        } else {
            EXPECT_EQ(call.checksum, 0x44202C3Eu) << "file fault " << k;
        }
        EXPECT_EQ(call.report.c, call.checksum);
    });
    EXPECT_GE(skipped, 1);
}

// A file that opened but could not be read (its mapping on Windows) gives no
// checksum at all: one that left it out would be reported as right.
TEST(Resources, FilesThatOpenedButCannotBeReadFailTheCall) {
    int unreadable = 0;
    SweepFaults(kReadFile, kCaseOne.c_str(), [&unreadable](const RevisionCall& call, uint32_t k) {
        EXPECT_EQ(call.result, 0) << "read fault " << k;
        EXPECT_EQ(call.checksum, 0u) << "read fault " << k;
        EXPECT_EQ(call.report.outcome, kRevisionFileUnreadable) << "read fault " << k;
        unreadable++;
    });
    EXPECT_GE(unreadable, 3);
}

TEST(Resources, ThreadsCallingAtOnceGetTheSingleThreadedResults) {
    const std::string formulas[] = {kCaseOne, kFormulaF, "2 C=C+S", "A=5 B=6 C=7 4 A=A*S", "C=9 4 A=A+S"};
    std::vector<RevisionCall> expected;
    for (const std::string& formula : formulas) expected.push_back(CallOnReferences(formula.c_str()));
    EXPECT_EQ(expected[0].checksum, 0x44202C3Eu);

    const int kThreads = 4;
    const int kRounds = 15;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; round++) {
                size_t which = size_t(t + round) % (sizeof formulas / sizeof formulas[0]);
                RevisionCall call = CallOnReferences(formulas[which].c_str());
                const RevisionCall& want = expected[which];
                if (call.result != want.result || call.checksum != want.checksum || call.version != want.version ||
                    call.stamp != want.stamp || call.report.a != want.report.a || call.report.b != want.report.b) {
                    mismatches[t]++;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; t++) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
