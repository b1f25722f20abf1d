// The block runner over programs from BuildHashProgram: the same cases as
// over the hand-assembled code, and those that need the compiler's widths.
#include <gtest/gtest.h>

#include "program_fixture.h"
#include "run_cases.h"
#include "support/test_compilation.h"

namespace {

struct BuiltProgram {
    HashProgram* program = nullptr;
    explicit BuiltProgram(const char* formula, uint32_t copies = 256) {
        if (!BuildHashProgram(&testCompilation, &testRegistry, formula, copies, 0, &program)) {
            program = nullptr;
        }
    }
    ~BuiltProgram() { FreeHashProgram(program); }
};

TEST(RunnerBuilt, CountingWordCasesThroughS) {
    BuiltProgram built("4 B=B+S C=C^B");
    ASSERT_NE(built.program, nullptr);
    ExpectCountingWordCases(built.program, kThroughS);
}

TEST(RunnerBuilt, CountingWordCasesThroughDWithStrideD) {
    BuiltProgram built("4 B=B+D C=C^B");
    ASSERT_NE(built.program, nullptr);
    ExpectCountingWordCases(built.program, kThroughD);
}

TEST(RunnerBuilt, WIsClearedAtTheStartOfEachBlock) {
    BuiltProgram built("4 A=A+W W=S");
    ASSERT_NE(built.program, nullptr);
    ExpectWClearedEachBlock(built.program);
}

TEST(RunnerBuilt, OnlyABAndCOfTheParametersChange) {
    BuiltProgram built("4 B=B+S C=C^B");
    ASSERT_NE(built.program, nullptr);
    ExpectOnlyABCChange(built.program);
}

TEST(RunnerBuilt, AimsTheTailJumpsOnlyWhenStepsPerBlockChanges) {
    BuiltProgram built("4 B=B+S C=C^B");
    ASSERT_NE(built.program, nullptr);
    ExpectAimingOnlyOnChange(built.program);
}

TEST(RunnerBuilt, RefusesMoreStepsThanCopiesAndRunsNoBlockForCountZero) {
    BuiltProgram built("4 B=B+S C=C^B", 8);
    ASSERT_NE(built.program, nullptr);
    ExpectRefusals(built.program);
}

// A step reads as wide as its width: 256 one-byte steps cover 256 bytes, 256
// two-byte steps 512. Marker bytes sit on both sides of each block's end, so
// A (low byte or low half summed) shows exactly which bytes were read.
TEST(RunnerBuilt, NarrowReadsCoverNarrowBlocks) {
    LowVector<uint8_t> data(4096, 0);
    data[0] = 0x01;
    data[255] = 0x02;
    data[256] = 0x04;
    data[511] = 0x08;
    data[512] = 0x10;
    data[1023] = 0x20;
    data[1024] = 0x40;
    struct Case {
        const char* formula;
        uint32_t blocks;
        uint32_t wantA;
    } cases[] = {
        {"1 A=A+S", 1, 0x01 + 0x02},
        {"1 A=A+S", 2, 0x01 + 0x02 + 0x04 + 0x08},
        {"2 A=A+S", 1, 0x01 + 0x0200 + 0x04 + 0x0800},
        {"2 A=A+S", 2, 0x01 + 0x0200 + 0x04 + 0x0800 + 0x10 + 0x2000},
        {"4 A=A+S", 1, 0x01 + 0x02000000 + 0x04 + 0x08000000 + 0x10 + 0x20000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.formula << ", blocks " << c.blocks);
        BuiltProgram built(c.formula);
        ASSERT_NE(built.program, nullptr);
        RunParams params = MakeParams(256, c.blocks, data.data());
        params.varA = 0xABCD0000u;  // no sum carries into these bytes
        ASSERT_EQ(RunHashProgram(built.program, &params), 1);
        EXPECT_EQ(params.varA, 0xABCD0000u + c.wantA);
    }
}

// A block of zeros but for the counts: A, B and C start at 0 (and the step
// reads no memory, so D, S and T at 0 are never used). "+1" adds all ones.
TEST(RunnerBuilt, ZeroBlockStartsABAndCAtZero) {
    BuiltProgram built("4 A=A+B+C+1 B=B+1 C=C-1");
    ASSERT_NE(built.program, nullptr);
    RunParams params;
    memset(&params, 0, sizeof params);
    params.stepsPerBlock = 2;
    params.blockCount = 3;
    ASSERT_EQ(RunHashProgram(built.program, &params), 1);
    EXPECT_EQ(params.varA, 0u - 6u);
    EXPECT_EQ(params.varB, 0u - 6u);
    EXPECT_EQ(params.varC, 6u);
}

}  // namespace
