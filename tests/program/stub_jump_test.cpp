// How the step image's tail jump reaches BlockStub. The 32-bit builds aim it
// at BlockStub itself. The 64-bit builds place a stub jump right behind the
// step image, FF 25 00 00 00 00 (jmp [rip+0]) and BlockStub's 8-byte address,
// aim the tail jump at it (displacement 0), and keep both images below
// 4 GiB, where the code's 32-bit addresses and jumps reach.
#include <gtest/gtest.h>

#include <string.h>

#include "program/runner.h"
#include "program/stub_jump.h"
#include "program_fixture.h"
#include "support/test_compilation.h"

namespace {

bool EndsBelow4GiB(const uint8_t* address, uint32_t size) {
    return uint64_t(reinterpret_cast<uintptr_t>(address)) + size <= (uint64_t(1) << 32);
}

TEST(StubJump, BuiltProgramsReachBlockStubAndLieBelow4GiB) {
    HashProgram* program = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, "4 B=B+S C=C^B", 256, kBuildJit, &program), 1);
    EXPECT_EQ(program->stepImageSize, 256u * 12 + 5);  // the stub jump is not counted
    EXPECT_TRUE(EndsBelow4GiB(program->initImage, program->initImageSize));
    EXPECT_TRUE(EndsBelow4GiB(program->stepImage, program->stepImageSize + kStubJumpSize));
    const uint8_t* stepEnd = program->stepImage + program->stepImageSize;
    if (kWideAddresses) {
        ASSERT_EQ(kStubJumpSize, 14u);
        const uint8_t opcode[6] = {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};
        EXPECT_EQ(memcmp(stepEnd, opcode, 6), 0);
        uint64_t target;
        memcpy(&target, stepEnd + 6, 8);
        EXPECT_EQ(target, uint64_t(reinterpret_cast<uintptr_t>(&BlockStub)));
    } else {
        EXPECT_EQ(kStubJumpSize, 0u);
    }

    LowVector<uint32_t> words = CountingWords();
    RunParams params = MakeParams(256, 2, words.data());
    params.varA = 1;
    params.varB = 2;
    params.varC = 3;
    ASSERT_EQ(RunHashProgram(program, &params), 1);
    EXPECT_EQ(params.varB, 131330u);
    EXPECT_EQ(params.varC, 164611u);
    uint32_t toBlockStub = uint32_t(reinterpret_cast<const uint8_t*>(&BlockStub) - stepEnd);
    EXPECT_EQ(TailDisplacement(program->stepImage, program->stepImageSize), kWideAddresses ? 0u : toBlockStub);
    FreeHashProgram(program);
}

// "2 A=A^1" is the 3-byte not cx: 2729 copies and the tail jump fill two
// pages exactly, so the stub jump starts a page of its own. That page too
// must be executable whenever the images run, after every aiming. Each step
// inverts A's low 16 bits, so an odd number of steps in all leaves them
// inverted.
TEST(StubJump, AStubJumpOnAPageOfItsOwnRuns) {
    HashProgram* program = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, "2 A=A^1", 2729, kBuildJit, &program), 1);
    ASSERT_EQ(program->stepImageSize, 8192u);
    struct Case {
        uint32_t steps, blocks, wantA;
    } cases[] = {
        {2729, 3, 0xAAAAEDCBu},  // aims the jumps
        {2729, 2, 0xAAAA1234u},  // already aimed
        {100, 1, 0xAAAA1234u},   // aims again
        {1, 1, 0xAAAAEDCBu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << " steps, " << c.blocks << " blocks");
        RunParams params = MakeParams(c.steps, c.blocks, nullptr);
        params.varA = 0xAAAA1234u;
        ASSERT_EQ(RunHashProgram(program, &params), 1);
        EXPECT_EQ(params.varA, c.wantA);
    }
    FreeHashProgram(program);
}

}  // namespace
