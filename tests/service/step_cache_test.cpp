// The step-image cache: many threads compiling and freeing formulas of a pool
// of step texts get what each call gives alone; the bound holds however many
// distinct steps pass through; a step seen before changes no protection and
// shares the image of the first; images in use are never released.
#include <gtest/gtest.h>

#include <stdio.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_choice.h"
#include "platform/faults.h"
#include "program/hash_program.h"
#include "program/step_cache.h"
#include "revcheck.h"
#include "support/reference_files.h"
#include "support/test_paths.h"

namespace {

// 64 step texts that read the data through S only, as measuring requires:
// "4 A=A^S B=B+C C=C-A A=A&B" with the last three operators varied.
std::vector<std::string> StepPool() {
    const char operators[] = {'^', '+', '-', '&'};
    std::vector<std::string> steps;
    for (uint32_t i = 0; i < 64; i++) {
        char step[64];
        snprintf(step, sizeof step, "4 A=A^S B=B%cC C=C%cA A=A%cB", operators[i % 4], operators[(i / 4) % 4],
                 operators[(i / 16) % 4]);
        steps.push_back(step);
    }
    return steps;
}

// A distinct step text for every number below 2^12: twelve statements, each
// an addition or a subtraction by its bit.
std::string DistinctStep(uint32_t n) {
    std::string step = "4 A=A^S";
    for (uint32_t bit = 0; bit < 12; bit++) step += (n >> bit) & 1 ? " B=B+A" : " B=B-A";
    return step + " C=C^B";
}

struct Measured {
    int ok;
    uint32_t checksum, a, b;
    bool operator==(const Measured& o) const { return ok == o.ok && checksum == o.checksum && a == o.a && b == o.b; }
};

Measured CompileMeasureFree(const std::string& text, const ReferencePaths& refs) {
    revcheck_formula* formula = nullptr;
    if (!revcheck_compile(text.c_str(), &formula, nullptr)) return Measured{0, 0, 0, 0};
    revcheck_result result = {};
    int ok = revcheck_measure(formula, refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &result);
    revcheck_free(formula);
    return Measured{ok, result.checksum, result.a, result.b};
}

const ReferencePaths& Files() {
    static ReferencePaths refs;
    static int written = WriteReferenceFiles(TestScratchDirectory("step-cache"), &refs);
    EXPECT_EQ(written, 1);
    return refs;
}

// Sixteen threads, each with its own sequence of formulas: a step of the pool
// and random seeds. Every result is the one of the same call made alone, on
// an empty cache, beforehand.
TEST(StepCacheThreads, SixteenThreadsOfPoolStepsGiveTheResultsOfCallsAlone) {
    const ReferencePaths& refs = Files();
    const std::vector<std::string> pool = StepPool();
    constexpr uint32_t kThreads = 16, kCalls = 24;
    std::vector<std::vector<std::string>> texts(kThreads);
    std::vector<std::vector<Measured>> alone(kThreads);
    std::mt19937 random(20261221);
    FlushStepCache();
    for (uint32_t t = 0; t < kThreads; t++) {
        for (uint32_t i = 0; i < kCalls; i++) {
            char seeds[48];
            snprintf(seeds, sizeof seeds, "A=%u B=%u C=%u ", uint32_t(random()), uint32_t(random()),
                     uint32_t(random()));
            texts[t].push_back(seeds + pool[random() % pool.size()]);
            alone[t].push_back(CompileMeasureFree(texts[t].back(), refs));
            ASSERT_EQ(alone[t].back().ok, 1) << texts[t].back();
        }
    }
    // Half the pool's images are cached, the other half built by the threads
    // themselves, several at once.
    FlushStepCache();
    for (uint32_t i = 0; i < pool.size(); i += 2) CompileMeasureFree(pool[i], refs);

    std::atomic<uint32_t> wrong{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            for (uint32_t i = 0; i < kCalls; i++) {
                if (!(CompileMeasureFree(texts[t][i], refs) == alone[t][i])) wrong.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0u);
    StepCacheCounts counts = CountStepCache();
    EXPECT_EQ(counts.referenced, 0u);
    EXPECT_LE(counts.images, uint32_t(pool.size()));
}

// Three times as many distinct steps as the cache holds: it stays at its
// bound, and so does the memory (each image released makes room for the
// next); the steps compiled last are the ones kept.
TEST(StepCache, TheBoundHoldsOverManyDistinctSteps) {
    FlushStepCache();
    const int32_t pagesEmpty = platformFaults.livePages;
    int32_t pagesFull = 0;
    for (uint32_t n = 0; n < 3 * kStepCacheImages; n++) {
        revcheck_formula* formula = nullptr;
        ASSERT_EQ(revcheck_compile(DistinctStep(n).c_str(), &formula, nullptr), 1) << n;
        revcheck_free(formula);
        StepCacheCounts counts = CountStepCache();
        ASSERT_EQ(counts.images, n < kStepCacheImages ? n + 1 : kStepCacheImages) << n;
        ASSERT_LE(counts.bytes, kStepCacheBytes);
        if (n + 1 == kStepCacheImages) pagesFull = platformFaults.livePages;
    }
    EXPECT_GT(pagesFull, pagesEmpty);
    EXPECT_EQ(platformFaults.livePages, pagesFull);
    FlushStepCache();
    EXPECT_EQ(platformFaults.livePages, pagesEmpty);
}

// Images that programs use are never released to make room: with more
// formulas alive than the cache holds, those beyond the bound get images of
// their own, released with their formulas, and every formula still
// measures right.
TEST(StepCache, ImagesInUseAreKeptBeyondTheBound) {
    const ReferencePaths& refs = Files();
    FlushStepCache();
    const int32_t pagesEmpty = platformFaults.livePages;
    std::vector<revcheck_formula*> formulas;
    for (uint32_t n = 0; n < kStepCacheImages + 8; n++) {
        revcheck_formula* formula = nullptr;
        ASSERT_EQ(revcheck_compile(DistinctStep(n).c_str(), &formula, nullptr), 1) << n;
        formulas.push_back(formula);
    }
    StepCacheCounts counts = CountStepCache();
    EXPECT_EQ(counts.images, kStepCacheImages);
    EXPECT_EQ(counts.referenced, kStepCacheImages);
    for (uint32_t n : {0u, kStepCacheImages - 1, kStepCacheImages + 7}) {
        revcheck_result result = {};
        ASSERT_EQ(revcheck_measure(formulas[n], refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &result), 1);
        EXPECT_EQ(result.checksum, CompileMeasureFree(DistinctStep(n), refs).checksum) << n;
    }
    for (revcheck_formula* formula : formulas) revcheck_free(formula);
    EXPECT_EQ(CountStepCache().referenced, 0u);
    FlushStepCache();
    EXPECT_EQ(platformFaults.livePages, pagesEmpty);
}

// A step seen before (in any case of its letters, with any seeds) takes the
// first program's images: no protection change, no code pages. The program
// runs only with the steps per block it is aimed for; another engine has
// images of its own.
TEST(StepCache, ASeenStepSharesItsImageWithoutAProtectionChange) {
    FlushStepCache();
    Compilation first = {}, second = {};
    HashProgram* a = nullptr;
    HashProgram* b = nullptr;
    ASSERT_EQ(BuildHashProgram(&first, nullptr, "4 A=A^S B=B-C", 256, kBuildShared, &a), 1);
    ResetFaults();
    ASSERT_EQ(BuildHashProgram(&second, nullptr, "4 a=a^s b=b-c", 256, kBuildShared, &b), 1);
    EXPECT_EQ(platformFaults.calls[kProtectPages], 0u);
    EXPECT_EQ(platformFaults.calls[kAllocatePages], 1u) << "only the program's record";
    ResetFaults();
    EXPECT_EQ(a->sharedImage, b->sharedImage);
    EXPECT_EQ(a->stepImage, b->stepImage);
    EXPECT_EQ(a->portableStep, b->portableStep);
    EXPECT_EQ(second.codeScratchBuffer, nullptr) << "a hit compiles nothing";
    EXPECT_EQ(CountStepCache().images, 1u);
    EXPECT_EQ(CountStepCache().referenced, 1u);

    // The runs of a shared program write nothing: steps per block other than
    // the 256 it is aimed for are refused.
    if (a->portableStep == nullptr) {
        std::vector<uint8_t> data(2048, 1);
        RunParams params = {};
        params.blockCount = 1;
        params.stepsPerBlock = 255;
        EXPECT_EQ(RunHashProgramOver(a, &params, data.data()), 0);
        EXPECT_EQ(RunHashProgram(a, &params), 0);
        EXPECT_EQ(AimHashProgram(a, 255), 0);
        EXPECT_EQ(AimHashProgram(a, 256), 1);
    }

    HashProgram* portable = nullptr;
    ASSERT_EQ(BuildHashProgram(&second, nullptr, "4 A=A^S B=B-C", 256, kBuildShared | kBuildPortable, &portable), 1);
    // Where the portable engine is the process's choice, that is the same key.
    if (a->portableStep == nullptr) EXPECT_NE(portable->sharedImage, a->sharedImage);
    else EXPECT_EQ(portable->sharedImage, a->sharedImage);
    EXPECT_NE(portable->portableStep, nullptr);
    FreeHashProgram(portable);
    FreeHashProgram(a);
    FreeHashProgram(b);
    ReleaseCompilation(&first);
    ReleaseCompilation(&second);
    EXPECT_EQ(CountStepCache().referenced, 0u);
}

}  // namespace
