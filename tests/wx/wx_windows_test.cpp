// Code images are never writable and executable at once on Windows either:
// after building and after each run, the pages of both images are
// read-execute and admit no write.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "program/hash_program.h"
#include "support/low_memory.h"
#include "support/test_compilation.h"

namespace {

DWORD ProtectionOf(const void* address) {
    MEMORY_BASIC_INFORMATION info = {};
    if (VirtualQuery(address, &info, sizeof info) != sizeof info) return 0;
    return info.Protect;
}

bool WritableAndExecutable(DWORD protect) {
    return protect == PAGE_EXECUTE_READWRITE || protect == PAGE_EXECUTE_WRITECOPY;
}

// 1 when the page at address admits no write of any kind.
int RefusesWrites(const void* address) {
    DWORD protect = ProtectionOf(address);
    return !(protect & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY));
}

}  // namespace

TEST(WriteXorExecuteWindows, ImagesAreReadExecuteAroundRuns) {
    HashProgram* program = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, "4 B=B+S C=C^B", 256, kBuildJit, &program), 1);
    LowVector<uint32_t> words(1024);
    for (uint32_t i = 0; i < 1024; i++) words[i] = i + 1;
    for (uint32_t steps : {256u, 3u, 256u}) {
        RunParams p = {};
        p.paramsSize = 64;
        p.stepsPerBlock = steps;
        p.blockCount = 2;
        p.varS = LowAddress(words.data());
        ASSERT_EQ(RunHashProgram(program, &p), 1);
        for (const uint8_t* at : {program->initImage, program->stepImage,
                                  program->stepImage + program->stepImageSize - 1}) {
            DWORD protect = ProtectionOf(at);
            EXPECT_FALSE(WritableAndExecutable(protect)) << std::hex << protect;
            EXPECT_TRUE(protect == PAGE_EXECUTE_READ || protect == PAGE_EXECUTE) << std::hex << protect;
            EXPECT_TRUE(RefusesWrites(at));
        }
    }
    FreeHashProgram(program);
}
