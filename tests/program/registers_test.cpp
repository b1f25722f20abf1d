// The runner keeps the registers that its caller's convention preserves
// (32-bit: ebx, esi, edi, ebp; 64-bit System V: rbx, rbp, r12 to r15) and its
// stack pointer, even though the step code overwrites ebx, esi, edi and ebp.
// The harness that checks them is assembly of the build's own kind; a build
// without one (REVCHECK_TEST_ASSEMBLY undefined) leaves these tests out.
#include <gtest/gtest.h>

#if defined(REVCHECK_TEST_ASSEMBLY)

#include "program/runner.h"
#include "program_fixture.h"
#include "register_marks.h"

namespace {

// mov eax,[esi]; add esi,4; mov ebp,eax; mov edi,eax; xor ebx,eax; add edx,eax
const std::vector<uint8_t> kClobberEveryRegister = {0x8B, 0x06, 0x81, 0xC6, 0x04, 0x00, 0x00, 0x00,
                                                    0x8B, 0xE8, 0x8B, 0xF8, 0x33, 0xD8, 0x03, 0xD0};

TEST(RunnerRegisters, CallerRegistersAndStackPointerComeBack) {
    HashProgram* program = MakeHandProgram(kClobberEveryRegister, 256);
    ASSERT_NE(program, nullptr);
    LowVector<uint32_t> words = CountingWords();
    struct Case {
        const char* what;
        uint32_t steps, blocks;
        int wantResult;
    } cases[] = {
        {"two blocks, aiming first", 256, 2, 1},
        {"again, already aimed", 256, 2, 1},
        {"no step", 0, 3, 1},
        {"no block", 256, 0, 1},
        {"refused", 257, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunParams params = MakeParams(c.steps, c.blocks, words.data());
        int result = -1;
        EXPECT_EQ(CallWithMarkedRegisters(&RunHashProgram, program, &params, &result), 0u);
        EXPECT_EQ(result, c.wantResult);
    }
    // The step did run: B is the sum of the words of two blocks.
    RunParams params = MakeParams(256, 2, words.data());
    int result = 0;
    EXPECT_EQ(CallWithMarkedRegisters(&RunHashProgram, program, &params, &result), 0u);
    EXPECT_EQ(params.varB, 512u * 513u / 2u);
    FreeHashProgram(program);
}

// The same for the assembly alone, since RunHashProgram, compiled C++, may
// save and restore some of these registers itself and so hide a fault of the
// runner's exit. The program is aimed by a first run.
TEST(RunnerRegisters, EnterHashProgramAloneGivesBackTheCallerRegisters) {
    HashProgram* program = MakeHandProgram(kClobberEveryRegister, 256);
    ASSERT_NE(program, nullptr);
    LowVector<uint32_t> words = CountingWords();
    RunParams params = MakeParams(256, 1, words.data());
    ASSERT_EQ(RunHashProgram(program, &params), 1);
    const uint32_t blockCounts[] = {1, 2};
    for (uint32_t blocks : blockCounts) {
        SCOPED_TRACE(blocks);
        params = MakeParams(256, blocks, words.data());
        int result = 0;
        EXPECT_EQ(CallWithMarkedRegisters(&EnterHashProgram, program, &params, &result), 0u);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(params.varB, 256u * blocks * (256u * blocks + 1) / 2);
    }
    FreeHashProgram(program);
}

}  // namespace

#endif  // REVCHECK_TEST_ASSEMBLY
