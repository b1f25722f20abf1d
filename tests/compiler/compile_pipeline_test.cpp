// CompileFormula as a whole: the trace of the records, what the code reaches,
// and that every failure, an injected allocation failure included, gives 0
// with nothing left allocated.
#include <gtest/gtest.h>

#include <string>

#include "compile_trace.h"
#include "platform/faults.h"
#include "support/test_compilation.h"

namespace {

TEST(CompilePipeline, TraceShowsTheRecordsBeforeAndAfterThePasses) {
    TracedCompilation traced = CompileTraced("4 B=B+S C=C^B");
    EXPECT_EQ(traced.result, 1);
    EXPECT_EQ(traced.parsed, (std::vector<std::string>{"W = [S] (4)", "B += W (4)", "C ^= B (4)"}));
    EXPECT_EQ(traced.final,
              (std::vector<std::string>{"W = [S] (4)", "S += 4", "B += W (4)", "C ^= B (4)"}));
    EXPECT_EQ(testCompilation.records.head, nullptr);
}

// The constant pass may remove every record: that is valid empty code.
TEST(CompilePipeline, FormulaThatFoldsAwayIsEmptyCode) {
    for (const char* formula : {"A=A|0", "A=A+0"}) {
        TracedCompilation traced = CompileTraced(formula);
        EXPECT_EQ(traced.result, 1) << formula;
        EXPECT_EQ(traced.parsed.size(), 1u) << formula;
        EXPECT_TRUE(traced.final.empty()) << formula;
        EXPECT_EQ(testCompilation.codeSize, 0u) << formula;
        EXPECT_EQ(testCompilation.tailSize, 5u) << formula;
        EXPECT_EQ(testCompilation.reach, 0u) << formula;
    }
}

// A failure after the parse loop releases the list as well; the parsed
// records were seen.
TEST(CompilePipeline, FailureInAPassReleasesTheList) {
    TracedCompilation traced = CompileTraced("A3=A1");
    EXPECT_EQ(traced.result, 0);
    EXPECT_EQ(traced.parsed, (std::vector<std::string>{"A3 = A1 (1)"}));
    EXPECT_EQ(testCompilation.records.head, nullptr);
}

TEST(CompilePipeline, ReachOfTheCode) {
    struct Case {
        const char* formula;
        uint32_t reach;
    } const cases[] = {
        {"W=0 ", 0},
        {"4 B=B+S C=C^B", kReachReadsS},
        {"A=A+D", kReachReadsOther},
        {"A=A+T", kReachReadsOther},
        {"A=A+SB", kReachIndexed},
        {"A=A+BC", kReachReadsOther | kReachIndexed},
        {"S=A", kReachReadsS | kReachStores},
        {"D=A", kReachReadsOther | kReachStores},
        {"SA=B", kReachIndexed | kReachStores},
        {"A=A+S D=B", kReachReadsS | kReachReadsOther | kReachStores},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(CompileFormula(&testCompilation, c.formula), 1) << c.formula;
        EXPECT_EQ(testCompilation.reach, c.reach) << c.formula;
    }
    // A failed compilation leaves the reach of the last successful one.
    ASSERT_EQ(CompileFormula(&testCompilation, "A=A+D"), 1);
    EXPECT_EQ(CompileFormula(&testCompilation, "A=A+S+"), 1);
    EXPECT_EQ(CompileFormula(&testCompilation, "A3=A1"), 0);
    EXPECT_EQ(testCompilation.reach, uint32_t{kReachReadsS});
}

// A list longer than the trace holds is cut, and says so.
TEST(CompilePipeline, LongListsAreCutInTheTrace) {
    std::string formula = "A=A+B";
    for (int i = 1; i < 1100; i++) {
        formula += " A=A+B";
    }
    static CompileTrace trace;
    testCompilation.trace = &trace;
    const int32_t pagesBefore = platformFaults.livePages;
    // 1100 instructions do not fit the code buffer.
    EXPECT_EQ(CompileFormula(&testCompilation, formula.c_str()), 0);
    EXPECT_EQ(trace.parsedCount, kTraceCapacity);
    EXPECT_EQ(trace.truncated, 1);
    EXPECT_EQ(platformFaults.livePages, pagesBefore);
    ASSERT_EQ(CompileFormula(&testCompilation, "A=A+B"), 1);
    EXPECT_EQ(trace.parsedCount, 1u);
    EXPECT_EQ(trace.truncated, 0);
    testCompilation.trace = nullptr;
}

// Each page allocation of a compilation, made to fail in turn, fails the
// whole compilation and leaves no record allocated; the run in which no
// allocation fails compiles.
TEST(CompilePipeline, EveryFailedAllocationFailsTheCompilation) {
    const char* const formulas[] = {
        "4 B=B+S C=C^B",
        "C=A+B A=S+S",
        "A=A+S B=B+S C=C+S D=A",
        "1 A=A+S",
        "A3=A3^B3 A4=A4+B3",
        "A=S0 B=A+B+1",
    };
    // The scratch buffers are allocated by the first compilation and kept.
    ASSERT_EQ(CompileFormula(&testCompilation, "W=0 "), 1);
    for (const char* formula : formulas) {
        const int32_t pagesBefore = platformFaults.livePages;
        for (uint32_t k = 1;; k++) {
            ResetFaults();
            platformFaults.failAt[kAllocatePages] = k;
            int result = CompileFormula(&testCompilation, formula);
            bool faultHit = platformFaults.failures != 0;
            ResetFaults();
            EXPECT_EQ(testCompilation.records.head, nullptr) << formula << ", allocation " << k;
            EXPECT_EQ(platformFaults.livePages, pagesBefore) << formula << ", allocation " << k;
            if (!faultHit) {
                EXPECT_EQ(result, 1) << formula;
                EXPECT_GT(k, 2u) << formula << " made fewer allocations than it has records";
                break;
            }
            EXPECT_EQ(result, 0) << formula << ", allocation " << k;
            ASSERT_LT(k, 100u) << formula;
        }
    }
}

}  // namespace
