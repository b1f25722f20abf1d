// The block runner over programs assembled by hand: the runner's loop,
// strides, counts and aiming, apart from the compiler.
#include <gtest/gtest.h>

#include "program/runner.h"
#include "program_fixture.h"
#include "run_cases.h"

namespace {

struct HandProgram {
    HashProgram* program;
    explicit HandProgram(const std::vector<uint8_t>& code, uint32_t copies = 256)
        : program(MakeHandProgram(code, copies)) {}
    ~HandProgram() { FreeHashProgram(program); }
};

TEST(RunnerHandCode, CountingWordCasesThroughS) {
    HandProgram hand(kAddXorThroughS);
    ASSERT_NE(hand.program, nullptr);
    ExpectCountingWordCases(hand.program, kThroughS);
}

TEST(RunnerHandCode, CountingWordCasesThroughDWithStrideD) {
    HandProgram hand(kAddXorThroughD);
    ASSERT_NE(hand.program, nullptr);
    ExpectCountingWordCases(hand.program, kThroughD);
}

TEST(RunnerHandCode, WIsClearedAtTheStartOfEachBlock) {
    HandProgram hand(kAddWThenLoadW);
    ASSERT_NE(hand.program, nullptr);
    ExpectWClearedEachBlock(hand.program);
}

TEST(RunnerHandCode, OnlyABAndCOfTheParametersChange) {
    HandProgram hand(kAddXorThroughS);
    ASSERT_NE(hand.program, nullptr);
    ExpectOnlyABCChange(hand.program);
}

TEST(RunnerHandCode, AimsTheTailJumpsOnlyWhenStepsPerBlockChanges) {
    HandProgram hand(kAddXorThroughS);
    ASSERT_NE(hand.program, nullptr);
    ExpectAimingOnlyOnChange(hand.program);
}

TEST(RunnerHandCode, RefusesMoreStepsThanCopiesAndRunsNoBlockForCountZero) {
    HandProgram hand(kAddXorThroughS, 8);
    ASSERT_NE(hand.program, nullptr);
    ExpectRefusals(hand.program);
}

}  // namespace
