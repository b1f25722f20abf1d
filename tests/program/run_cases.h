// The runner's cases over the 512 words 1..512, for any program whose step
// is "B=B+S C=C^B" at width 4 (or the same through D): the hand-assembled
// programs and the built ones run the same table.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "program/runner.h"
#include "program_fixture.h"

enum DataPointer { kThroughS, kThroughD };

struct CountingWordCase {
    const char* what;
    uint32_t stepsPerBlock, blockCount, stride;  // the stride of the data pointer
    uint32_t a, b, c;                            // seeds
    uint32_t wantA, wantB, wantC;
};

// B adds each word read, C takes C ^ B after each step.
const CountingWordCase kCountingWordCases[] = {
    {"two whole blocks", 256, 2, 0, 1, 2, 3, 1, 131330, 164611},
    {"one whole block", 256, 1, 0, 1, 2, 3, 1, 32898, 63875},
    {"three steps, four blocks: words 1..12", 3, 4, 0, 0, 0, 0, 0, 78, 58},
    {"stride 4 skips a word after each block but the last", 3, 4, 4, 0, 0, 0, 0, 96, 72},
    {"stride -4 reads words 1 2 2 3 3 4", 2, 3, 0xFFFFFFFCu, 0, 0, 0, 0, 15, 11},
    {"no step runs", 0, 5, 4, 7, 8, 9, 7, 8, 9},
    {"one step, one block", 1, 1, 0, 5, 6, 7, 5, 7, 0},
    {"all copies, stride backs up a whole block", 256, 3, 0xFFFFFC00u, 0, 0, 0, 0, 98688, 56448},
};

inline void ExpectCountingWordCases(HashProgram* program, DataPointer pointer) {
    LowVector<uint32_t> words = CountingWords();
    for (const CountingWordCase& c : kCountingWordCases) {
        SCOPED_TRACE(c.what);
        RunParams params = MakeParams(c.stepsPerBlock, c.blockCount, words.data());
        if (pointer == kThroughD) {
            params.varS = 0;
            params.varD = AddressOf(words.data());
            params.strideD = c.stride;
            params.strideS = 0x1000;  // S is not used: its stride must change nothing
        } else {
            params.strideS = c.stride;
            params.strideD = 0x1000;  // D is not used
        }
        params.varA = c.a;
        params.varB = c.b;
        params.varC = c.c;
        ASSERT_EQ(RunHashProgram(program, &params), 1);
        EXPECT_EQ(params.varA, c.wantA);
        EXPECT_EQ(params.varB, c.wantB);
        EXPECT_EQ(params.varC, c.wantC);
    }
}

// "4 A=A+W W=S", two steps, two blocks, over w0..w3: A = w0 + w2, since the
// init code clears W before the copy that would add w1.
inline void ExpectWClearedEachBlock(HashProgram* program) {
    const LowVector<uint32_t> words = LittleEndianWords({0x10, 0x200, 0x3000, 0x40000});
    RunParams params = MakeParams(2, 2, words.data());
    ASSERT_EQ(RunHashProgram(program, &params), 1);
    EXPECT_EQ(params.varA, 0x10u + 0x3000u);
    // One block of four steps carries W from step to step: w0 + w1 + w2.
    params = MakeParams(4, 1, words.data());
    ASSERT_EQ(RunHashProgram(program, &params), 1);
    EXPECT_EQ(params.varA, 0x10u + 0x200u + 0x3000u);
}

// Words 10 to 12 (varA, varB, varC) are the only ones a run writes.
inline void ExpectOnlyABCChange(HashProgram* program) {
    LowVector<uint32_t> words = CountingWords();
    uint32_t block[16];
    for (uint32_t i = 0; i < 16; i++) {
        block[i] = 0xA5000000u + i;
    }
    RunParams params;
    memcpy(&params, block, sizeof params);
    params.stepsPerBlock = 256;
    params.blockCount = 2;
    params.strideD = 0;
    params.strideS = 0;
    params.varD = 0x1234;  // not read by this step
    params.varS = AddressOf(words.data());
    params.varT = 0x5678;
    params.varA = 1;
    params.varB = 2;
    params.varC = 3;
    RunParams before = params;
    ASSERT_EQ(RunHashProgram(program, &params), 1);
    uint32_t wordsBefore[16], wordsAfter[16];
    memcpy(wordsBefore, &before, sizeof before);
    memcpy(wordsAfter, &params, sizeof params);
    for (uint32_t i = 0; i < 16; i++) {
        if (i >= 9 && i <= 11) {
            continue;
        }
        EXPECT_EQ(wordsAfter[i], wordsBefore[i]) << "word " << i + 1;
    }
    EXPECT_EQ(params.varA, 1u);
    EXPECT_EQ(params.varB, 131330u);
    EXPECT_EQ(params.varC, 164611u);
}

inline std::vector<uint8_t> ImageBytes(const uint8_t* image, uint32_t size) {
    return std::vector<uint8_t>(image, image + size);
}

// The first run aims both jumps (init -> stepEntries[n], step -> BlockStub,
// in the 64-bit builds through the stub jump right behind the step image, so
// displacement 0); a run with the same n writes nothing; another n rewrites
// the init jump.
inline void ExpectAimingOnlyOnChange(HashProgram* program) {
    LowVector<uint32_t> words = CountingWords();
    uint8_t* initEnd = program->initImage + program->initImageSize;
    uint8_t* stepEnd = program->stepImage + program->stepImageSize;
    const uint8_t* blockStub = reinterpret_cast<const uint8_t*>(&BlockStub);
    uint32_t toBlockStub = kWideAddresses ? 0u : uint32_t(blockStub - stepEnd);

    RunParams params = MakeParams(256, 1, words.data());
    ASSERT_EQ(RunHashProgram(program, &params), 1);
    EXPECT_EQ(program->cachedStepsPerBlock, 256u);
    EXPECT_EQ(program->entry, program->initImage);
    EXPECT_EQ(TailDisplacement(program->initImage, program->initImageSize),
              AddressOf(EntryTable(program)[256]) - AddressOf(initEnd));
    EXPECT_EQ(TailDisplacement(program->stepImage, program->stepImageSize), toBlockStub);

    std::vector<uint8_t> init = ImageBytes(program->initImage, program->initImageSize);
    std::vector<uint8_t> step = ImageBytes(program->stepImage, program->stepImageSize);
    params = MakeParams(256, 2, words.data());
    ASSERT_EQ(RunHashProgram(program, &params), 1);
    EXPECT_EQ(ImageBytes(program->initImage, program->initImageSize), init);
    EXPECT_EQ(ImageBytes(program->stepImage, program->stepImageSize), step);

    params = MakeParams(3, 4, words.data());
    ASSERT_EQ(RunHashProgram(program, &params), 1);
    EXPECT_EQ(params.varB, 78u);
    EXPECT_EQ(program->cachedStepsPerBlock, 3u);
    EXPECT_EQ(TailDisplacement(program->initImage, program->initImageSize),
              AddressOf(EntryTable(program)[3]) - AddressOf(initEnd));
    EXPECT_NE(ImageBytes(program->initImage, program->initImageSize), init);
    // Only the displacement changed; the step image is as before.
    EXPECT_TRUE(std::equal(init.begin(), init.end() - 4,
                           ImageBytes(program->initImage, program->initImageSize).begin()));
    EXPECT_EQ(ImageBytes(program->stepImage, program->stepImageSize), step);
}

// A stepsPerBlock beyond the copies is refused with 0 and nothing changes;
// a blockCount of 0 runs nothing and returns 1 with A, B and C as they were.
inline void ExpectRefusals(HashProgram* program) {
    LowVector<uint32_t> words = CountingWords();
    const uint32_t copies = program->copies;
    const uint32_t tooMany[] = {copies + 1, copies + 1000, 0xFFFFFFFFu};
    for (uint32_t steps : tooMany) {
        SCOPED_TRACE(steps);
        RunParams params = MakeParams(steps, 1, words.data());
        params.varA = 4;
        RunParams before = params;
        uint32_t cached = program->cachedStepsPerBlock;
        std::vector<uint8_t> init = ImageBytes(program->initImage, program->initImageSize);
        EXPECT_EQ(RunHashProgram(program, &params), 0);
        EXPECT_EQ(memcmp(&params, &before, sizeof params), 0);
        EXPECT_EQ(program->cachedStepsPerBlock, cached);
        EXPECT_EQ(ImageBytes(program->initImage, program->initImageSize), init);
    }

    // stepsPerBlock equal to the copies is the largest allowed.
    RunParams params = MakeParams(copies, 1, words.data());
    ASSERT_EQ(RunHashProgram(program, &params), 1);
    EXPECT_EQ(params.varB, copies * (copies + 1) / 2);

    // blockCount 0: nothing runs, not even the aiming for a new n.
    uint32_t cached = program->cachedStepsPerBlock;
    params = MakeParams(copies - 1, 0, words.data());
    params.varA = 11;
    params.varB = 12;
    params.varC = 13;
    RunParams before = params;
    EXPECT_EQ(RunHashProgram(program, &params), 1);
    EXPECT_EQ(memcmp(&params, &before, sizeof params), 0);
    EXPECT_EQ(program->cachedStepsPerBlock, cached);
}
