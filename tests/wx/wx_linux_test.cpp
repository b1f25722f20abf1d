// Code memory is never writable and executable at once: not while a program
// exists, not while it runs, not while its tail jumps are aimed anew; and a
// write to a code image faults.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/little_endian.h"
#include "program/hash_program.h"
#include "support/low_memory.h"
#include "support/test_compilation.h"

namespace {

// The lines of /proc/self/maps whose permissions hold both "w" and "x".
std::string WritableAndExecutableMappings() {
    std::string found;
    FILE* maps = fopen("/proc/self/maps", "r");
    if (!maps) return "cannot read /proc/self/maps";
    char line[512];
    while (fgets(line, sizeof line, maps)) {
        char perms[8] = {0};
        if (sscanf(line, "%*x-%*x %7s", perms) == 1 && perms[1] == 'w' && perms[2] == 'x') found += line;
    }
    fclose(maps);
    return found;
}

// 1, 2, 3, ... as the step reads them: little-endian whatever the host.
LowVector<uint32_t> Words(uint32_t count) {
    LowVector<uint32_t> words(count);
    for (uint32_t i = 0; i < count; i++) StoreLittle32(reinterpret_cast<uint8_t*>(&words[i]), i + 1);
    return words;
}

RunParams ParamsOver(const LowVector<uint32_t>& words, uint32_t steps, uint32_t blocks) {
    RunParams p = {};
    p.paramsSize = 64;
    p.stepsPerBlock = steps;
    p.blockCount = blocks;
    p.varS = LowAddress(words.data());
    return p;
}

// Forks a child that writes one byte at address; 1 when the child died of
// the write (a segmentation fault, or the sanitizer's report of one).
int WriteFaultsInChild(uint8_t* address) {
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        signal(SIGSEGV, SIG_DFL);  // no sanitizer handler: let the kernel's signal end the child
        signal(SIGBUS, SIG_DFL);
        *reinterpret_cast<volatile uint8_t*>(address) = 0xC3;
        _exit(0);  // the write went through
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && (WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGBUS);
}

}  // namespace

TEST(WriteXorExecute, NoMappingIsWritableAndExecutableAroundAProgram) {
    ASSERT_EQ(WritableAndExecutableMappings(), "") << "before any program";
    HashProgram* program = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, "4 B=B+S C=C^B", 256, kBuildJit, &program), 1);
    EXPECT_EQ(WritableAndExecutableMappings(), "") << "after building";
    LowVector<uint32_t> words = Words(1024);
    RunParams p = ParamsOver(words, 256, 2);
    ASSERT_EQ(RunHashProgram(program, &p), 1);
    EXPECT_EQ(p.varB, 131328u);  // 1 + 2 + ... + 512
    EXPECT_EQ(WritableAndExecutableMappings(), "") << "after a run";
    RunParams fewer = ParamsOver(words, 3, 1);
    ASSERT_EQ(RunHashProgram(program, &fewer), 1);  // aims the jumps anew
    EXPECT_EQ(fewer.varB, 6u);
    EXPECT_EQ(WritableAndExecutableMappings(), "") << "after aiming again";
    FreeHashProgram(program);
    EXPECT_EQ(WritableAndExecutableMappings(), "") << "after release";
}

// A second thread reads the mappings over and over while the first runs a
// program and keeps changing stepsPerBlock, so that the tail jumps are
// written again and again.
TEST(WriteXorExecute, NoMappingIsWritableAndExecutableWhileRunning) {
    HashProgram* program = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, "4 A=A^S B=B+A C=C-B", 256, kBuildJit, &program), 1);
    LowVector<uint32_t> words = Words(256 * 64);
    std::atomic<bool> done(false);
    std::atomic<uint32_t> scans(0);
    std::string seen;
    std::thread watcher([&] {
        while (!done.load() && seen.empty()) {
            seen = WritableAndExecutableMappings();
            scans++;
        }
    });
    // Until the watcher has looked a thousand times (or two seconds passed).
    auto start = std::chrono::steady_clock::now();
    for (uint32_t round = 0; scans.load() < 1000 && seen.empty(); round++) {
        RunParams p = ParamsOver(words, 1 + round % 256, 1 + round % 64);
        ASSERT_EQ(RunHashProgram(program, &p), 1);
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(2)) break;
    }
    done = true;
    watcher.join();
    printf("%u scans of the mappings while the program ran\n", scans.load());
    EXPECT_EQ(seen, "");
    FreeHashProgram(program);
}

TEST(WriteXorExecute, AWriteToACodeImageFaults) {
    HashProgram* program = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, "4 B=B+S C=C^B", 256, kBuildJit, &program), 1);
    LowVector<uint32_t> words = Words(256);
    RunParams p = ParamsOver(words, 256, 1);
    ASSERT_EQ(RunHashProgram(program, &p), 1);
    EXPECT_TRUE(WriteFaultsInChild(program->stepImage)) << "the step image is writable after a run";
    EXPECT_TRUE(WriteFaultsInChild(program->stepImage + program->stepImageSize - 1)) << "its tail jump";
    EXPECT_TRUE(WriteFaultsInChild(program->initImage)) << "the init image is writable after a run";
    // The program still runs, unchanged.
    RunParams again = ParamsOver(words, 256, 1);
    ASSERT_EQ(RunHashProgram(program, &again), 1);
    EXPECT_EQ(again.varB, p.varB);
    FreeHashProgram(program);
}
