// The block runner over programs from BuildHashProgram: the same cases as
// over the hand-assembled code, and those that need the compiler's widths,
// for the generated code and for the portable engine alike.
#include <gtest/gtest.h>

#include "engine/engine_choice.h"
#include "program_fixture.h"
#include "run_cases.h"
#include "support/test_compilation.h"

namespace {

// A program for one engine: kBuildJit or kBuildPortable.
struct BuiltProgram {
    HashProgram* program = nullptr;
    BuiltProgram(const char* formula, uint32_t engine, uint32_t copies = 256) {
        if (!BuildHashProgram(&testCompilation, &testRegistry, formula, copies, engine, &program)) {
            program = nullptr;
        }
    }
    ~BuiltProgram() { FreeHashProgram(program); }
};

// Each case runs once per engine: the parameter is the build flag.
class RunnerBuilt : public testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        if (GetParam() == kBuildJit && !kHostRunsGeneratedCode) GTEST_SKIP() << "this host runs no generated code";
    }
};

TEST_P(RunnerBuilt, CountingWordCasesThroughS) {
    BuiltProgram built("4 B=B+S C=C^B", GetParam());
    ASSERT_NE(built.program, nullptr);
    ExpectCountingWordCases(built.program, kThroughS);
}

TEST_P(RunnerBuilt, CountingWordCasesThroughDWithStrideD) {
    BuiltProgram built("4 B=B+D C=C^B", GetParam());
    ASSERT_NE(built.program, nullptr);
    ExpectCountingWordCases(built.program, kThroughD);
}

TEST_P(RunnerBuilt, WIsClearedAtTheStartOfEachBlock) {
    BuiltProgram built("4 A=A+W W=S", GetParam());
    ASSERT_NE(built.program, nullptr);
    ExpectWClearedEachBlock(built.program);
}

TEST_P(RunnerBuilt, OnlyABAndCOfTheParametersChange) {
    BuiltProgram built("4 B=B+S C=C^B", GetParam());
    ASSERT_NE(built.program, nullptr);
    ExpectOnlyABCChange(built.program);
}

// The tail jumps belong to the generated code.
TEST(RunnerBuiltJit, AimsTheTailJumpsOnlyWhenStepsPerBlockChanges) {
    if (!kHostRunsGeneratedCode) GTEST_SKIP() << "this host runs no generated code";
    BuiltProgram built("4 B=B+S C=C^B", kBuildJit);
    ASSERT_NE(built.program, nullptr);
    ExpectAimingOnlyOnChange(built.program);
}

TEST_P(RunnerBuilt, RefusesMoreStepsThanCopiesAndRunsNoBlockForCountZero) {
    BuiltProgram built("4 B=B+S C=C^B", GetParam(), 8);
    ASSERT_NE(built.program, nullptr);
    ExpectRefusals(built.program);
}

// A step reads as wide as its width: 256 one-byte steps cover 256 bytes, 256
// two-byte steps 512. Marker bytes sit on both sides of each block's end, so
// A (low byte or low half summed) shows exactly which bytes were read.
TEST_P(RunnerBuilt, NarrowReadsCoverNarrowBlocks) {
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
        BuiltProgram built(c.formula, GetParam());
        ASSERT_NE(built.program, nullptr);
        RunParams params = MakeParams(256, c.blocks, data.data());
        params.varA = 0xABCD0000u;  // no sum carries into these bytes
        ASSERT_EQ(RunHashProgram(built.program, &params), 1);
        EXPECT_EQ(params.varA, 0xABCD0000u + c.wantA);
    }
}

// A block of zeros but for the counts: A, B and C start at 0 (and the step
// reads no memory, so D, S and T at 0 are never used). "+1" adds all ones.
TEST_P(RunnerBuilt, ZeroBlockStartsABAndCAtZero) {
    BuiltProgram built("4 A=A+B+C+1 B=B+1 C=C-1", GetParam());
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

INSTANTIATE_TEST_SUITE_P(Engines, RunnerBuilt, testing::Values(kBuildJit, kBuildPortable),
                         [](const testing::TestParamInfo<uint32_t>& engine) {
                             return std::string(engine.param == kBuildJit ? "jit" : "portable");
                         });

}  // namespace
