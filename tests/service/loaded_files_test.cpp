// Loaded file sets and caller memory against revcheck_measure: the same
// checksum, A, B, C and files measured on generated formulas and files, with
// each engine the host runs; memory low and high, aligned and not; sizes
// around a block; null arguments; what a set costs.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/engine_choice.h"
#include "platform/faults.h"
#include "revcheck.h"
#include "support/formula_generator.h"
#include "support/low_memory.h"
#include "support/random_files.h"
#include "support/revision_check.h"

namespace {

std::vector<EngineKind> EnginesOfThisHost() {
    if (kHostRunsGeneratedCode) return {kEngineJit, kEnginePortable};
    return {kEnginePortable};
}

// A file's bytes placed for revcheck_measure_memory: on the heap (above
// 4 GiB in most 64-bit processes) or below 4 GiB (where the generated code
// reads them in place), shifted by 0 to 3 bytes off alignment.
struct PlacedBytes {
    std::vector<unsigned char> heap;
    LowVector<unsigned char> low;
    revcheck_span span;
};

void Place(const std::vector<unsigned char>& bytes, int present, int low, uint32_t shift, PlacedBytes* out) {
    out->span = revcheck_span{nullptr, 0};
    if (!present) return;
    unsigned char* at;
    if (low) {
        out->low.assign(bytes.size() + shift + 1, 0);
        at = out->low.data() + shift;
    } else {
        out->heap.assign(bytes.size() + shift + 1, 0);
        at = out->heap.data() + shift;
    }
    if (!bytes.empty()) memcpy(at, bytes.data(), bytes.size());
    out->span = revcheck_span{at, bytes.size()};
}

void ExpectSameResult(const revcheck_result& got, const revcheck_result& expected, int ok, int expectedOk) {
    EXPECT_EQ(ok, expectedOk);
    EXPECT_EQ(got.status, expected.status);
    EXPECT_EQ(got.checksum, expected.checksum);
    EXPECT_EQ(got.a, expected.a);
    EXPECT_EQ(got.b, expected.b);
    EXPECT_EQ(got.c, expected.c);
    EXPECT_EQ(got.measured, expected.measured);
    for (uint32_t word : got.reserved) EXPECT_EQ(word, 0u);
}

TEST(LoadedFiles, AgreeWithMeasureOnGeneratedFormulasAndFiles) {
    ASSERT_EQ(ReferencesWritten(), 1);
    TestRandom random = {0x10ADED};
    const std::vector<std::string> files = WriteRandomFilesAndReferences(&random, "loaded-random");
    std::vector<std::vector<unsigned char>> bytes(files.size());
    std::vector<int> present(files.size());
    for (size_t i = 0; i < files.size(); i++) bytes[i] = ReadTestFile(files[i], &present[i]);

    GeneratorOptions options = {0, 1, 6};
    for (EngineKind engine : EnginesOfThisHost()) {
        ChooseEngine(engine);
        uint32_t measuredCount = 0;
        for (uint32_t i = 0; i < 200; i++) {
            GeneratedFormula formula;
            GenerateFormula(&random, &options, &formula);
            uint32_t pick[3];
            for (uint32_t& p : pick) p = RandomBelow(&random, uint32_t(files.size()));
            SCOPED_TRACE(std::string(EngineName(engine)) + ": " + formula.text + " over " + files[pick[0]] +
                         ", " + files[pick[1]] + ", " + files[pick[2]]);
            revcheck_formula* compiled = nullptr;
            if (!revcheck_compile(formula.text, &compiled, nullptr)) continue;

            revcheck_result expected, fromFiles, fromMemory;
            int expectedOk = revcheck_measure(compiled, files[pick[0]].c_str(), files[pick[1]].c_str(),
                                              files[pick[2]].c_str(), &expected);
            revcheck_files* set = nullptr;
            revcheck_error error;
            ASSERT_EQ(revcheck_files_load(files[pick[0]].c_str(), files[pick[1]].c_str(), files[pick[2]].c_str(),
                                          &set, &error),
                      1)
                << error.message;
            ExpectSameResult(fromFiles, expected, revcheck_measure_files(compiled, set, &fromFiles), expectedOk);
            revcheck_files_free(set);

            PlacedBytes placed[3];
            revcheck_span spans[3];
            for (uint32_t f = 0; f < 3; f++) {
                Place(bytes[pick[f]], present[pick[f]], int(RandomBelow(&random, 2)), RandomBelow(&random, 4),
                      &placed[f]);
                spans[f] = placed[f].span;
            }
            ExpectSameResult(fromMemory, expected, revcheck_measure_memory(compiled, spans, &fromMemory),
                             expectedOk);
            revcheck_free(compiled);
            measuredCount += uint32_t(expectedOk);
        }
        EXPECT_GT(measuredCount, 90u);  // the rest do not compile
    }
    ChooseEngine(kEngineBest);
}

TEST(LoadedFiles, MeasureTheSampleAndSkipAsMeasureDoes) {
    revcheck_formula* formula = nullptr;
    ASSERT_EQ(CompileSampleOverReferences(&formula), 1);
    const ReferencePaths& refs = References().paths;
    const std::string missing = refs.file2 + ".missing";
    struct Case {
        const char* host;
        const char* file2;
        const char* file3;
        uint32_t measured;
    } cases[] = {
        {refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), 7},
        {nullptr, refs.file2.c_str(), nullptr, 2},
        {missing.c_str(), refs.file2.c_str(), missing.c_str(), 2},
        {nullptr, nullptr, nullptr, 0},
        {refs.file3.c_str(), refs.file3.c_str(), refs.file3.c_str(), 7},  // one file three times
    };
    for (const Case& c : cases) {
        revcheck_result expected, got;
        ASSERT_EQ(revcheck_measure(formula, c.host, c.file2, c.file3, &expected), 1);
        revcheck_files* set = nullptr;
        revcheck_error error;
        memset(&error, 0x5A, sizeof error);
        ASSERT_EQ(revcheck_files_load(c.host, c.file2, c.file3, &set, &error), 1);
        EXPECT_EQ(error.status, REVCHECK_OK);
        EXPECT_EQ(error.message[0], 0);
        for (uint32_t word : error.reserved) EXPECT_EQ(word, 0u);
        ASSERT_EQ(revcheck_measure_files(formula, set, &got), 1);
        EXPECT_EQ(got.measured, c.measured);
        ExpectSameResult(got, expected, 1, 1);
        revcheck_files_free(set);
    }
    revcheck_result result;
    revcheck_files* set = nullptr;
    ASSERT_EQ(revcheck_files_load(refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &set, nullptr), 1);
    ASSERT_EQ(revcheck_measure_files(formula, set, &result), 1);
    EXPECT_EQ(result.checksum, kSampleChecksum);
    revcheck_files_free(set);
    revcheck_files_free(nullptr);
    revcheck_free(formula);
}

// A directory is no regular file on either system (Linux opens it and its
// status refuses it, Windows refuses the open): a load skips it.
TEST(LoadedFiles, DirectoryIsSkipped) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    const std::string dir = refs.file2.substr(0, refs.file2.find_last_of("/\\"));
    revcheck_files* set = nullptr;
    ASSERT_EQ(revcheck_files_load(dir.c_str(), refs.file2.c_str(), dir.c_str(), &set, nullptr), 1);
    revcheck_formula* formula = nullptr;
    ASSERT_EQ(revcheck_compile(kSampleFormula, &formula, nullptr), 1);
    revcheck_result result;
    ASSERT_EQ(revcheck_measure_files(formula, set, &result), 1);
    EXPECT_EQ(result.measured, 2u);
    EXPECT_EQ(result.skipped[0], uint32_t(REVCHECK_SKIP_NOT_REGULAR));
    EXPECT_EQ(result.skipped[2], uint32_t(REVCHECK_SKIP_NOT_REGULAR));
    revcheck_files_free(set);
    revcheck_free(formula);
}

TEST(LoadedFiles, NullArgumentsAreRefusedNeverCrash) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    revcheck_error error;
    EXPECT_EQ(revcheck_files_load(refs.host.c_str(), nullptr, nullptr, nullptr, &error), 0);
    EXPECT_EQ(error.status, REVCHECK_BAD_ARGUMENT);
    EXPECT_EQ(revcheck_files_load(refs.host.c_str(), nullptr, nullptr, nullptr, nullptr), 0);

    revcheck_formula* formula = nullptr;
    ASSERT_EQ(revcheck_compile(kSampleFormula, &formula, nullptr), 1);
    revcheck_files* set = nullptr;
    ASSERT_EQ(revcheck_files_load(refs.host.c_str(), nullptr, nullptr, &set, nullptr), 1);
    const revcheck_span spans[3] = {{nullptr, 5}, {"", 0}, {nullptr, 0}};  // null and empty: skipped

    revcheck_result result;
    struct Call {
        int (*measure)(const revcheck_formula*, revcheck_files*, const revcheck_span*, revcheck_result*);
        const revcheck_formula* formula;
    };
    auto byFiles = [](const revcheck_formula* f, revcheck_files* s, const revcheck_span*, revcheck_result* r) {
        return revcheck_measure_files(f, s, r);
    };
    auto byMemory = [](const revcheck_formula* f, revcheck_files*, const revcheck_span* s, revcheck_result* r) {
        return revcheck_measure_memory(f, s, r);
    };
    for (auto measure : {+byFiles, +byMemory}) {
        memset(&result, 0x5A, sizeof result);
        EXPECT_EQ(measure(nullptr, set, spans, &result), 0);
        EXPECT_EQ(result.status, REVCHECK_BAD_ARGUMENT);
        EXPECT_EQ(result.checksum, 0u);
        EXPECT_EQ(result.measured, 0u);
        EXPECT_EQ(measure(formula, set, spans, nullptr), 0);
    }
    memset(&result, 0x5A, sizeof result);
    EXPECT_EQ(revcheck_measure_files(formula, nullptr, &result), 0);
    EXPECT_EQ(result.status, REVCHECK_BAD_ARGUMENT);
    memset(&result, 0x5A, sizeof result);
    EXPECT_EQ(revcheck_measure_memory(formula, nullptr, &result), 0);
    EXPECT_EQ(result.status, REVCHECK_BAD_ARGUMENT);

    ASSERT_EQ(revcheck_measure_memory(formula, spans, &result), 1);
    EXPECT_EQ(result.measured, 0u);
    EXPECT_EQ(result.checksum, 3u);  // C's seed passes through three skipped files
    revcheck_files_free(set);
    revcheck_free(formula);
}

// A set is one allocation, gone with revcheck_files_free; a failed load
// leaves none.
TEST(LoadedFiles, ASetIsOneAllocationGivenBackAtFree) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    const int32_t pages = platformFaults.livePages;
    const int32_t views = platformFaults.liveViews;
    revcheck_files* set = nullptr;
    ASSERT_EQ(revcheck_files_load(refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &set, nullptr), 1);
    EXPECT_EQ(platformFaults.livePages, pages + 1);
    EXPECT_EQ(platformFaults.liveViews, views);
    revcheck_files_free(set);
    EXPECT_EQ(platformFaults.livePages, pages);
}

TEST(LoadedFiles, VersionNumberIsTheHeaders) {
    EXPECT_EQ(revcheck_version_number(), unsigned(REVCHECK_VERSION_NUMBER));
}

}  // namespace
