// Step formulas that could reach memory other than the files' views, and
// step formulas too long for the buffer, are refused before any file is
// opened: result 0, checksum 0, version number and stamp line delivered.
#include <gtest/gtest.h>

#include <string>

#include "compiler/compiler.h"
#include "entry/measure.h"
#include "platform/faults.h"
#include "revision_call.h"

namespace {

// A revision check over the reference files, with the number of files the
// platform was asked to open during it.
RevisionCall CallCountingOpens(const char* formula, uint32_t* opens) {
    const ReferenceSet& refs = References();
    uint32_t before = platformFaults.calls[kOpenFile];
    RevisionCall call =
        CallCheckRevision(refs.paths.host, refs.paths.versionFile, refs.paths.file2, refs.paths.file3, formula);
    *opens = platformFaults.calls[kOpenFile] - before;
    return call;
}

// Opens made by a call that measures no file: the version file's own, if the
// platform counts them. A formula the compiler rejects measures nothing.
uint32_t OpensWithoutMeasuring() {
    uint32_t opens = 0;
    RevisionCall call = CallCountingOpens("A=5 B=6 C=7 4 A=A*S", &opens);
    EXPECT_EQ(call.result, 0);
    return opens;
}

TEST(Confinement, RefusesFormulasThatReachBeyondTheView) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const uint32_t baseline = OpensWithoutMeasuring();
    uint32_t measuredOpens = 0;
    ASSERT_EQ(CallCountingOpens(kFormulaF, &measuredOpens).result, 1);
    ASSERT_GE(measuredOpens, baseline + 3) << "the measured files are counted as opens";

    const char* refused[] = {
        "4 A=A^D",      // reads through D
        "4 A=A+T",      // reads through T
        "4 A=A+SA",     // reads through S indexed by A
        "4 S=A",        // stores through S
        "4 SA=B",       // stores through S indexed by A
        "2 C=C+D",      // reads through D, two bytes wide
        "4 a=a^d",      // the same in lower case
        "4 D=A",        // names D at all
        "4 A=A^S T=A",  // names T after an allowed statement
        "A=1 B=2 4 A=A^S B=B+SB",
    };
    for (const char* formula : refused) {
        uint32_t opens = 0;
        RevisionCall call = CallCountingOpens(formula, &opens);
        EXPECT_EQ(call.result, 0) << formula;
        EXPECT_EQ(call.checksum, 0u) << formula;
        EXPECT_EQ(opens, baseline) << formula << ": a measured file was opened";
        EXPECT_EQ(call.report.outcome, kRevisionUnconfined) << formula;
        EXPECT_EQ(call.report.filesMeasured, 0u) << formula;
        EXPECT_EQ(call.version, kReferenceVersion) << formula;
        EXPECT_EQ(call.stamp, kReferenceStamp) << formula;
    }
}

TEST(Confinement, AcceptsReadsThroughSWithoutIndex) {
    const char* accepted[] = {
        "4 A=A+S",
        "1 A=A+S",
        "2 B=B^S C=C+B",
        "4 A=A+S1",          // a byte of the word at S, no index
        "4 B=S+S C=C-B",
        "A=1 4 A=A^S W=A",   // W is a register
    };
    for (const char* formula : accepted) {
        uint32_t opens = 0;
        RevisionCall call = CallCountingOpens(formula, &opens);
        EXPECT_EQ(call.result, 1) << formula;
        EXPECT_EQ(call.report.outcome, kRevisionMeasured) << formula;
        EXPECT_EQ(call.report.filesMeasured, 7u) << formula;
    }
}

TEST(Confinement, ASeedTextThatNamesTRunsTheDefaultStep) {
    // "A=A+T" as a whole formula is a seed assignment (its second character
    // is "="), so it sets A to 0 and the default step formula runs.
    uint32_t opens = 0;
    RevisionCall seedOnly = CallCountingOpens("A=A+T", &opens);
    RevisionCall byDefault = CallCountingOpens(nullptr, &opens);
    EXPECT_EQ(seedOnly.result, 1);
    EXPECT_EQ(seedOnly.checksum, byDefault.checksum);
}

TEST(Confinement, RefusesAStepFormulaLongerThan255Characters) {
    const uint32_t baseline = OpensWithoutMeasuring();
    // The remainder after the seeds is what counts: 255 characters run,
    // 256 are refused.
    const std::string fits = "A=1 B=2 C=3 " + std::string(kFormulaF) + std::string(255 - 25, ' ');
    const std::string tooLong = fits + " ";
    ASSERT_EQ(std::string(kFormulaF).size(), 25u);

    uint32_t opens = 0;
    RevisionCall call = CallCountingOpens(fits.c_str(), &opens);
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.checksum, 0x44202C3Eu);

    call = CallCountingOpens(tooLong.c_str(), &opens);
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.checksum, 0u);
    EXPECT_EQ(opens, baseline);
    EXPECT_EQ(call.report.outcome, kRevisionTooLong);
    EXPECT_EQ(call.report.a, 1u);
    EXPECT_EQ(call.report.b, 2u);
    EXPECT_EQ(call.report.c, 3u);
    EXPECT_EQ(call.version, kReferenceVersion);
    EXPECT_EQ(call.stamp, kReferenceStamp);
}

TEST(IsConfinedToView, LettersAndReachBits) {
    struct ReachCase {
        const char* stepFormula;
        uint32_t stepReach;
        int confined;
    };
    const ReachCase cases[] = {
        {"4 B=B+S C=C^B", kReachReadsS, 1},
        {"4 A=A+B", 0, 1},
        {"4 B=B+S C=C^B", kReachReadsS | kReachReadsOther, 0},
        {"4 B=B+S C=C^B", kReachReadsS | kReachIndexed, 0},
        {"4 B=B+S C=C^B", kReachStores, 0},
        {"4 B=B+D", kReachReadsS, 0},
        {"4 B=B+t", kReachReadsS, 0},
        {"4 B=B+S \xC4", kReachReadsS, 1},  // bytes above 0x7F are not letters
    };
    for (const ReachCase& expected : cases) {
        EXPECT_EQ(IsConfinedToView(expected.stepFormula, expected.stepReach), expected.confined)
            << expected.stepFormula << " reach " << expected.stepReach;
    }
}

}  // namespace
