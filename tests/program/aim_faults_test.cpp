// Aiming the tail jumps changes the images' protection four times (both
// writable, both executable again). Whichever change fails, the run is
// refused with 0: nothing runs, A, B and C stay, cachedStepsPerBlock and the
// jumps keep their earlier aim, and a later run works.
#include <gtest/gtest.h>

#include "platform/faults.h"
#include "program_fixture.h"
#include "run_cases.h"

namespace {

TEST(RunnerAimFaults, FailedProtectionChangeRefusesTheRunAndKeepsTheOldAim) {
    LowVector<uint32_t> words = CountingWords();
    for (uint32_t k = 1; k <= 4; k++) {
        SCOPED_TRACE(testing::Message() << "protection change " << k << " fails");
        HashProgram* program = MakeHandProgram(kAddXorThroughS, 256);
        ASSERT_NE(program, nullptr);

        // The first aim fails: the program stays unaimed.
        ResetFaults();
        platformFaults.failAt[kProtectPages] = k;
        RunParams params = MakeParams(256, 1, words.data());
        params.varB = 77;
        RunParams before = params;
        EXPECT_EQ(RunHashProgram(program, &params), 0);
        EXPECT_EQ(platformFaults.failures, 1u);
        ResetFaults();
        EXPECT_EQ(memcmp(&params, &before, sizeof params), 0);
        EXPECT_EQ(program->cachedStepsPerBlock, 0xFFFFFFFFu);
        EXPECT_EQ(program->entry, nullptr);
        EXPECT_EQ(TailDisplacement(program->initImage, program->initImageSize), 0u);
        EXPECT_EQ(TailDisplacement(program->stepImage, program->stepImageSize), 0u);

        // Aimed for 3 steps, then a change to 256 fails: 3 still holds.
        params = MakeParams(3, 4, words.data());
        ASSERT_EQ(RunHashProgram(program, &params), 1);
        EXPECT_EQ(params.varB, 78u);
        std::vector<uint8_t> init = ImageBytes(program->initImage, program->initImageSize);
        std::vector<uint8_t> step = ImageBytes(program->stepImage, program->stepImageSize);
        ResetFaults();
        platformFaults.failAt[kProtectPages] = k;
        params = MakeParams(256, 1, words.data());
        EXPECT_EQ(RunHashProgram(program, &params), 0);
        EXPECT_EQ(platformFaults.failures, 1u);
        ResetFaults();
        EXPECT_EQ(params.varB, 0u);
        EXPECT_EQ(program->cachedStepsPerBlock, 3u);
        EXPECT_EQ(ImageBytes(program->initImage, program->initImageSize), init);
        EXPECT_EQ(ImageBytes(program->stepImage, program->stepImageSize), step);

        // Without a fault both settings run right again.
        params = MakeParams(3, 4, words.data());
        ASSERT_EQ(RunHashProgram(program, &params), 1);
        EXPECT_EQ(params.varB, 78u);
        params = MakeParams(256, 1, words.data());
        ASSERT_EQ(RunHashProgram(program, &params), 1);
        EXPECT_EQ(params.varB, 32896u);
        FreeHashProgram(program);
    }
}

}  // namespace
