// The hash program builder: image sizes and contents, the entry table, the
// new program's fields, the registry, and every refusal leaving nothing behind.
#include <gtest/gtest.h>

#include <string>

#include "compiler/compiler.h"
#include "platform/faults.h"
#include "program_fixture.h"
#include "support/test_compilation.h"

namespace {

// The images belong to the generated code: the programs here are built for
// it (kBuildJit), whatever REVCHECK_ENGINE says.
const char kAddXor[] = "4 B=B+S C=C^B";

// The compiler's scratch buffers are allocated by the first compilation and
// kept; compile once so that page counts compare only the builder's pages.
void AllocateScratchBuffers() { ASSERT_EQ(CompileFormula(&testCompilation, "W=0 "), 1); }

TEST(Builder, AddXorWith256CopiesGivesTheImagesAndEntryTable) {
    HashProgram* program = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, kAddXor, 256, kBuildJit, &program), 1);
    ASSERT_NE(program, nullptr);

    const std::vector<uint8_t> init = {0xC7, 0xC0, 0x00, 0x00, 0x00, 0x00, 0xE9, 0x00, 0x00, 0x00, 0x00};
    ASSERT_EQ(program->initImageSize, 11u);
    EXPECT_EQ(std::vector<uint8_t>(program->initImage, program->initImage + 11), init);

    ASSERT_EQ(program->stepImageSize, 3077u);
    for (uint32_t copy = 0; copy < 256; copy++) {
        const uint8_t* at = program->stepImage + copy * 12;
        ASSERT_EQ(std::vector<uint8_t>(at, at + 12), kAddXorThroughS) << "copy " << copy;
    }
    EXPECT_EQ(std::vector<uint8_t>(program->stepImage + 3072, program->stepImage + 3077), kTailJump);

    uint8_t** entries = EntryTable(program);
    EXPECT_EQ(entries[0], program->stepImage + 256 * 12);  // the tail jump: no copy runs
    EXPECT_EQ(entries[1], program->stepImage + 255 * 12);
    EXPECT_EQ(entries[256], program->stepImage);           // all copies run
    for (uint32_t k = 0; k <= 256; k++) {
        EXPECT_EQ(entries[k], program->stepImage + (256 - k) * 12) << "entry " << k;
    }
    FreeHashProgram(program);
}

TEST(Builder, NewProgramFields) {
    HashProgram* program = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, kAddXor, 3, kBuildJit, &program), 1);
    EXPECT_EQ(program->flags, kBuildJit);
    EXPECT_EQ(program->portableStep, nullptr);
    EXPECT_EQ(program->cachedStepsPerBlock, 0xFFFFFFFFu);
    EXPECT_EQ(program->entry, nullptr);
    EXPECT_EQ(program->copies, 3u);
    EXPECT_EQ(program->stepReach, static_cast<uint32_t>(kReachReadsS));
    for (uint32_t word : program->reserved) {
        EXPECT_EQ(word, 0u);
    }
    EXPECT_EQ(TailDisplacement(program->initImage, program->initImageSize), 0u);
    EXPECT_EQ(TailDisplacement(program->stepImage, program->stepImageSize), 0u);
    EXPECT_EQ(program->stepImageSize, 3u * 12u + 5u);
    FreeHashProgram(program);

    // The flags argument is kept as given; bits other than the engine's mean
    // nothing.
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, kAddXor, 1, 0x80000001u, &program), 1);
    EXPECT_EQ(program->flags, 0x80000001u);
    FreeHashProgram(program);
}

TEST(Builder, StepReachIsThatOfTheStepFormula) {
    struct Case {
        const char* formula;
        uint32_t reach;
    } cases[] = {
        {"4 A=A+D", kReachReadsOther},
        {"4 S=A", kReachStores},
        {"4 A=A+SB", kReachIndexed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        HashProgram* program = nullptr;
        ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, c.formula, 4, kBuildJit, &program), 1);
        EXPECT_NE(program->stepReach & c.reach, 0u);
        FreeHashProgram(program);
    }
}

TEST(Builder, LowerCaseLettersBuildTheSameImages) {
    char lower[] = "4 b=b+s c=c^b";
    HashProgram* upperProgram = nullptr;
    HashProgram* lowerProgram = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, kAddXor, 256, kBuildJit, &upperProgram), 1);
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, lower, 256, kBuildJit, &lowerProgram), 1);
    EXPECT_STREQ(lower, "4 b=b+s c=c^b");  // the caller's text stays as it was
    ASSERT_EQ(lowerProgram->initImageSize, upperProgram->initImageSize);
    ASSERT_EQ(lowerProgram->stepImageSize, upperProgram->stepImageSize);
    EXPECT_EQ(memcmp(lowerProgram->initImage, upperProgram->initImage, upperProgram->initImageSize), 0);
    EXPECT_EQ(memcmp(lowerProgram->stepImage, upperProgram->stepImage, upperProgram->stepImageSize), 0);
    FreeHashProgram(lowerProgram);
    FreeHashProgram(upperProgram);
}

TEST(Builder, StepCodeOfZeroBytesLeavesJustTheTailJump) {
    HashProgram* program = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, "A=A|0", 256, kBuildJit, &program), 1);
    EXPECT_EQ(program->stepImageSize, 5u);
    EXPECT_EQ(std::vector<uint8_t>(program->stepImage, program->stepImage + 5), kTailJump);
    for (uint32_t k = 0; k <= 256; k++) {
        EXPECT_EQ(EntryTable(program)[k], program->stepImage) << "entry " << k;
    }
    // It runs: every block is just the init code and BlockStub.
    LowVector<uint32_t> words = CountingWords();
    RunParams params = MakeParams(256, 3, words.data());
    params.varA = 5;
    params.varB = 6;
    params.varC = 7;
    EXPECT_EQ(RunHashProgram(program, &params), 1);
    EXPECT_EQ(params.varA, 5u);
    EXPECT_EQ(params.varB, 6u);
    EXPECT_EQ(params.varC, 7u);
    FreeHashProgram(program);
}

TEST(Builder, ProgramsRegisterAtTheFront) {
    HashProgram* before = testRegistry.newest;
    HashProgram* first = nullptr;
    HashProgram* second = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, kAddXor, 2, kBuildJit, &first), 1);
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, kAddXor, 2, kBuildJit, &second), 1);
    EXPECT_EQ(testRegistry.newest, second);
    EXPECT_EQ(second->nextProgram, first);
    EXPECT_EQ(first->nextProgram, before);
    FreeHashProgram(second);
    FreeHashProgram(first);
    EXPECT_EQ(testRegistry.newest, before);
}

TEST(Builder, ReleasingCutsTheProgramOutOfTheRegistry) {
    AllocateScratchBuffers();
    int32_t pagesBefore = platformFaults.livePages;
    HashProgram* before = testRegistry.newest;
    HashProgram* p[4] = {};
    for (HashProgram*& program : p) {
        ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, kAddXor, 2, kBuildJit, &program), 1);
    }
    // Registry: p3 -> p2 -> p1 -> p0 -> before.

    FreeHashProgram(p[2]);  // a middle one: the newer links to the older
    EXPECT_EQ(testRegistry.newest, p[3]);
    EXPECT_EQ(p[3]->nextProgram, p[1]);
    EXPECT_EQ(p[1]->nextProgram, p[0]);

    FreeHashProgram(p[0]);  // the oldest
    EXPECT_EQ(testRegistry.newest, p[3]);
    EXPECT_EQ(p[3]->nextProgram, p[1]);
    EXPECT_EQ(p[1]->nextProgram, before);

    // A program that was never registered, and null: the registry stays.
    HashProgram* stray = MakeHandProgram(kAddXorThroughS, 2);
    ASSERT_NE(stray, nullptr);
    stray->nextProgram = p[1];
    FreeHashProgram(stray);
    FreeHashProgram(nullptr);
    EXPECT_EQ(testRegistry.newest, p[3]);
    EXPECT_EQ(p[3]->nextProgram, p[1]);
    EXPECT_EQ(p[1]->nextProgram, before);

    FreeHashProgram(p[3]);  // the newest
    EXPECT_EQ(testRegistry.newest, p[1]);
    FreeHashProgram(p[1]);
    EXPECT_EQ(testRegistry.newest, before);
    EXPECT_EQ(platformFaults.livePages, pagesBefore);
}

// Every refusal: result 0, programOut as it was, registry unchanged, and no
// page left allocated.
TEST(Builder, RefusalsLeaveNothingBehind) {
    AllocateScratchBuffers();
    const std::string longest = std::string(kAddXor) + std::string(255 - strlen(kAddXor), ' ');
    const std::string tooLong = longest + " ";
    struct Case {
        const char* what;
        const char* text;
        uint32_t copies;
    } cases[] = {
        {"null text", nullptr, 256},
        {"empty text", "", 256},
        {"no copies", kAddXor, 0},
        {"more copies than the limit", kAddXor, kMaxCopies + 1},
        {"all copies bits", kAddXor, 0xFFFFFFFFu},
        {"rejected by the compiler", "4 A=A*S", 256},
        {"lower-case rejected the same", "4 a=a*s", 256},
        {"too short to compile", "A=", 256},
        {"256 characters", tooLong.c_str(), 256},
    };
    HashProgram* const sentinel = reinterpret_cast<HashProgram*>(uintptr_t{0x5A5A5A5A});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t pagesBefore = platformFaults.livePages;
        HashProgram* registryBefore = testRegistry.newest;
        HashProgram* program = sentinel;
        EXPECT_EQ(BuildHashProgram(&testCompilation, &testRegistry, c.text, c.copies, kBuildJit, &program), 0);
        EXPECT_EQ(program, sentinel);
        EXPECT_EQ(testRegistry.newest, registryBefore);
        EXPECT_EQ(platformFaults.livePages, pagesBefore);
    }
    int32_t pagesBefore = platformFaults.livePages;
    HashProgram* registryBefore = testRegistry.newest;
    EXPECT_EQ(BuildHashProgram(&testCompilation, &testRegistry, kAddXor, 256, kBuildJit, nullptr), 0);
    EXPECT_EQ(testRegistry.newest, registryBefore);
    EXPECT_EQ(platformFaults.livePages, pagesBefore);

    // 255 characters are the most a step formula may have, and they build.
    HashProgram* program = nullptr;
    ASSERT_EQ(longest.size(), 255u);
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, longest.c_str(), 256, kBuildJit, &program), 1);
    EXPECT_EQ(program->stepImageSize, 3077u);
    FreeHashProgram(program);
}

// Each allocation and protection change of a build failing in turn: a build
// that fails leaves nothing allocated and nothing registered. The record and
// the two images are the builder's own allocations, and their failures must
// fail the build; a compiler that leaves out a record it cannot allocate may
// still succeed with another program, which must then be whole.
TEST(Builder, EachPlatformFaultFailsCleanly) {
    AllocateScratchBuffers();
    ResetFaults();
    ASSERT_EQ(CompileFormula(&testCompilation, "W=0 "), 1);
    const uint32_t initCompileAllocations = platformFaults.calls[kAllocatePages];
    ResetFaults();
    HashProgram* program = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, kAddXor, 256, kBuildJit, &program), 1);
    const uint32_t allocations = platformFaults.calls[kAllocatePages];
    const uint32_t protections = platformFaults.calls[kProtectPages];
    FreeHashProgram(program);
    ASSERT_GE(allocations, 3u);
    EXPECT_EQ(protections, 2u);

    const uint32_t recordCall = 1;
    const uint32_t initImageCall = 1 + initCompileAllocations + 1;
    const uint32_t stepImageCall = allocations;
    for (PlatformOperation operation : {kAllocatePages, kProtectPages}) {
        uint32_t calls = operation == kAllocatePages ? allocations : protections;
        for (uint32_t k = 1; k <= calls; k++) {
            SCOPED_TRACE(testing::Message() << "operation " << operation << ", call " << k);
            int32_t pagesBefore = platformFaults.livePages;
            HashProgram* registryBefore = testRegistry.newest;
            ResetFaults();
            platformFaults.failAt[operation] = k;
            program = nullptr;
            int built = BuildHashProgram(&testCompilation, &testRegistry, kAddXor, 256, kBuildJit, &program);
            ResetFaults();
            bool mustFail = operation == kProtectPages || k == recordCall || k == initImageCall ||
                            k == stepImageCall;
            if (mustFail) {
                EXPECT_EQ(built, 0);
            }
            if (built) {
                EXPECT_EQ(testRegistry.newest, program);
                FreeHashProgram(program);
            } else {
                EXPECT_EQ(program, nullptr);
            }
            EXPECT_EQ(testRegistry.newest, registryBefore);
            EXPECT_EQ(platformFaults.livePages, pagesBefore);
        }
    }
}

}  // namespace
