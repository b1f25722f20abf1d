// Native code against the record interpreter on random formulas: for every
// formula that the builder accepts, the native run and the interpreter must
// agree on A, B, C and every byte of the test memory, and so must the
// portable engine and the generated code (REVCHECK_ENGINE=portable makes the
// portable engine the native run).
//
// The bounded run here is part of the normal tests. scripts/fuzz runs it for
// longer through the environment:
//   REVCHECK_DIFFERENTIAL_CASES    number of formulas (default 30000, 8000 with sanitizers)
//   REVCHECK_DIFFERENTIAL_SECONDS  run for this long instead
//   REVCHECK_DIFFERENTIAL_SEED     first case seed (default 1)
// Every divergence is printed with its formula, its data seed and its
// records, and should be added to regressions.txt beside this file.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <chrono>
#include <fstream>
#include <string>

#include "support/differential_case.h"
#include "support/formula_generator.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kDefaultCases = 8000;  // the sanitizers make every case slower
#else
constexpr uint64_t kDefaultCases = 30000;
#endif

uint64_t EnvNumber(const char* name, uint64_t fallback) {
    const char* value = getenv(name);
    return value && *value ? strtoull(value, nullptr, 10) : fallback;
}

struct Tally {
    uint64_t cases = 0, built = 0, agreed = 0, outOfBounds = 0, faults = 0;
};

// Runs one case and counts it; a fault becomes a test failure (the first
// few printed whole).
void Count(const char* step, uint64_t dataSeed, int memoryForms, Tally* tally) {
    DifferentialResult result;
    RunDifferentialCase(step, dataSeed, memoryForms, &result);
    tally->cases++;
    switch (result.verdict) {
    case kDifferentialNotBuilt: return;
    case kDifferentialAgreed: tally->agreed++; break;
    case kDifferentialOutOfBounds: tally->outOfBounds++; break;
    default:
        tally->faults++;
        if (tally->faults <= 10) ADD_FAILURE() << result.detail;
        break;
    }
    tally->built++;
}

void Report(const char* what, const Tally& t) {
    printf("%s: %llu formulas, %llu built (%.1f%%), %llu agreed, %llu skipped as out of bounds (%.2f%% of built)"
           ", %llu faults\n",
           what, static_cast<unsigned long long>(t.cases), static_cast<unsigned long long>(t.built),
           t.cases ? 100.0 * double(t.built) / double(t.cases) : 0.0, static_cast<unsigned long long>(t.agreed),
           static_cast<unsigned long long>(t.outOfBounds), t.built ? 100.0 * double(t.outOfBounds) / double(t.built) : 0.0,
           static_cast<unsigned long long>(t.faults));
}

// Formulas drawn from seeds first, first + 1, ...: a count, or a duration.
void RunGenerated(const GeneratorOptions& options, uint64_t salt, Tally* tally) {
    uint64_t first = EnvNumber("REVCHECK_DIFFERENTIAL_SEED", 1);
    uint64_t count = EnvNumber("REVCHECK_DIFFERENTIAL_CASES", kDefaultCases);
    uint64_t seconds = EnvNumber("REVCHECK_DIFFERENTIAL_SECONDS", 0);
    auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0;; i++) {
        if (seconds == 0 && i >= count) break;
        if (seconds != 0 && (i & 255) == 0 &&
            std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) {
            break;
        }
        uint64_t seed = first + i;
        TestRandom random = {seed * 0x100000001ull + salt};
        GeneratedFormula formula;
        GenerateFormula(&random, &options, &formula);
        Count(formula.step, seed, options.memoryForms, tally);
        if (tally->faults > 50) break;
    }
}

}  // namespace

TEST(Differential, WholeLanguageAgreesWithTheInterpreter) {
    const GeneratorOptions options = {1, 0, 6};
    Tally tally;
    RunGenerated(options, 0, &tally);
    Report("whole language", tally);
    EXPECT_EQ(tally.faults, 0u);
    // The comparison means something only if most formulas are built and run.
    EXPECT_GT(tally.built * 100, tally.cases * 40);
    EXPECT_LT(tally.outOfBounds * 100, tally.built * 15);
}

// What CheckRevision runs on its files: reads through S without an index.
// With D and T at 0 and no strides, such code never leaves the memory.
TEST(Differential, ConfinedFormulasAgreeAndStayInside) {
    const GeneratorOptions options = {0, 0, 6};
    Tally tally;
    RunGenerated(options, 0x5EED, &tally);
    Report("confined", tally);
    EXPECT_EQ(tally.faults, 0u);
    EXPECT_EQ(tally.outOfBounds, 0u);
    EXPECT_GT(tally.built * 100, tally.cases * 50);
}

// Formulas that once diverged, or that exercise a rule where a careless
// encoder goes wrong, each over many data seeds. One line each: the formula
// (everything after the first tab); lines starting with # are comments.
TEST(Differential, RegressionCases) {
    const char* source = getenv("REVCHECK_SOURCE_DIR");
    std::string path = std::string(source ? source : ".") + "/tests/differential/regressions.txt";
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::string line;
    Tally tally;
    uint32_t formulas = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        uint64_t firstSeed = strtoull(line.c_str(), nullptr, 10);
        std::string formula = line.substr(tab + 1);
        for (uint64_t seed = firstSeed; seed < firstSeed + 40; seed++) Count(formula.c_str(), seed, 1, &tally);
        formulas++;
    }
    Report("regressions", tally);
    EXPECT_GT(formulas, 10u);
    EXPECT_EQ(tally.faults, 0u);
    EXPECT_GT(tally.agreed, tally.cases / 2);
}
