// revcheck_measure_many: every job's result is the result revcheck_measure_files
// gives alone, whatever the threads (chosen, one, more than the cores, or
// fewer because a thread could not be made); bad jobs fail alone, the others
// are measured; an empty batch succeeds. Several batches at once over one
// shared formula and set (the ThreadSanitizer build runs this program too).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/faults.h"
#include "revcheck.h"
#include "support/formula_generator.h"
#include "support/random_files.h"

namespace {

// Loaded sets of three files each drawn from random files of several sizes
// and a missing one, and a set of three null paths.
struct LoadedSets {
    std::vector<std::vector<std::string>> paths;
    std::vector<revcheck_files*> sets;
};

void LoadRandomSets(TestRandom* random, LoadedSets* out) {
    const std::vector<std::string> files = WriteRandomFiles(random, "measure-many");
    for (uint32_t s = 0; s < 7; s++) {
        std::vector<std::string> paths;
        for (uint32_t f = 0; f < 3; f++) paths.push_back(files[RandomBelow(random, uint32_t(files.size()))]);
        revcheck_files* set = nullptr;
        ASSERT_EQ(revcheck_files_load(paths[0].c_str(), paths[1].c_str(), paths[2].c_str(), &set, nullptr), 1);
        out->paths.push_back(paths);
        out->sets.push_back(set);
    }
    revcheck_files* nothing = nullptr;
    ASSERT_EQ(revcheck_files_load(nullptr, nullptr, nullptr, &nothing, nullptr), 1);
    out->sets.push_back(nothing);
}

void FreeSets(LoadedSets* loaded) {
    for (revcheck_files* set : loaded->sets) revcheck_files_free(set);
}

std::vector<revcheck_formula*> CompileRandomFormulas(TestRandom* random, uint32_t count) {
    GeneratorOptions options = {0, 1, 6};
    std::vector<revcheck_formula*> formulas;
    while (formulas.size() < count) {
        GeneratedFormula text;
        GenerateFormula(random, &options, &text);
        revcheck_formula* formula = nullptr;
        if (revcheck_compile(text.text, &formula, nullptr)) formulas.push_back(formula);
    }
    return formulas;
}

void FreeFormulas(const std::vector<revcheck_formula*>& formulas) {
    for (revcheck_formula* formula : formulas) revcheck_free(formula);
}

// Every formula over every set, in an order that mixes them, each result
// filled with a pattern first so that a field left unwritten shows.
std::vector<revcheck_job> EveryPair(const std::vector<revcheck_formula*>& formulas, const LoadedSets& loaded,
                                    TestRandom* random) {
    std::vector<revcheck_job> jobs;
    for (revcheck_formula* formula : formulas) {
        for (revcheck_files* set : loaded.sets) {
            revcheck_job job;
            memset(&job, 0xA5, sizeof job);
            job.formula = formula;
            job.files = set;
            jobs.push_back(job);
        }
    }
    for (size_t i = jobs.size() - 1; i > 0; i--) std::swap(jobs[i], jobs[RandomBelow(random, uint32_t(i + 1))]);
    return jobs;
}

// What revcheck_measure_files gives for the job alone.
revcheck_result Alone(const revcheck_job& job) {
    revcheck_result result;
    memset(&result, 0x5A, sizeof result);
    revcheck_measure_files(job.formula, job.files, &result);
    return result;
}

void ExpectEachAlone(const std::vector<revcheck_job>& jobs, const std::vector<revcheck_result>& alone) {
    for (size_t i = 0; i < jobs.size(); i++) {
        EXPECT_EQ(memcmp(&jobs[i].result, &alone[i], sizeof alone[i]), 0)
            << "job " << i << ": checksum " << jobs[i].result.checksum << " status " << jobs[i].result.status
            << ", alone " << alone[i].checksum << " status " << alone[i].status;
    }
}

class MeasureMany : public ::testing::Test {
protected:
    void SetUp() override {
        TestRandom random = {0x3A7C4E5};
        LoadRandomSets(&random, &loaded);
        formulas = CompileRandomFormulas(&random, 24);
        jobs = EveryPair(formulas, loaded, &random);
        for (const revcheck_job& job : jobs) alone.push_back(Alone(job));
    }
    void TearDown() override {
        FreeFormulas(formulas);
        FreeSets(&loaded);
        ResetFaults();
    }
    std::vector<revcheck_job> FreshJobs() const {
        std::vector<revcheck_job> fresh = jobs;
        for (revcheck_job& job : fresh) memset(&job.result, 0xA5, sizeof job.result);
        return fresh;
    }

    LoadedSets loaded;
    std::vector<revcheck_formula*> formulas;
    std::vector<revcheck_job> jobs;
    std::vector<revcheck_result> alone;
};

TEST_F(MeasureMany, EveryJobAsMeasuredAloneOnAnyNumberOfThreads) {
    // The measuring itself agrees with the files' paths.
    for (size_t i = 0; i < jobs.size(); i += 7) {
        size_t set = 0;
        while (loaded.sets[set] != jobs[i].files) set++;
        if (set == loaded.paths.size()) continue;  // the set of null paths
        const std::vector<std::string>& paths = loaded.paths[set];
        revcheck_result byPath;
        ASSERT_EQ(revcheck_measure(jobs[i].formula, paths[0].c_str(), paths[1].c_str(), paths[2].c_str(), &byPath),
                  1);
        EXPECT_EQ(alone[i].checksum, byPath.checksum) << i;
        EXPECT_EQ(alone[i].measured, byPath.measured) << i;
    }
    const unsigned threadCounts[] = {0, 1, 2, 3, 8, 64, 1000};  // 64 and 1000: above the cores
    for (unsigned threads : threadCounts) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::vector<revcheck_job> many = FreshJobs();
        EXPECT_EQ(revcheck_measure_many(many.data(), many.size(), threads), 1);
        ExpectEachAlone(many, alone);
    }
    // Fewer jobs than threads, and a single job.
    for (size_t count : {size_t(1), size_t(3)}) {
        std::vector<revcheck_job> few = FreshJobs();
        few.resize(count);
        EXPECT_EQ(revcheck_measure_many(few.data(), few.size(), 8), 1);
        ExpectEachAlone(few, alone);
    }
}

TEST_F(MeasureMany, ThreadsThatCannotBeMadeLeaveTheirJobsToTheOthers) {
    // The first start refused: the calling thread alone. The third: two
    // workers and the caller.
    for (uint32_t failAt : {1u, 3u}) {
        SCOPED_TRACE("thread start " + std::to_string(failAt) + " refused");
        ResetFaults();
        platformFaults.failAt[kStartThread] = failAt;
        std::vector<revcheck_job> many = FreshJobs();
        EXPECT_EQ(revcheck_measure_many(many.data(), many.size(), 8), 1);
        EXPECT_EQ(platformFaults.failures.load(), 1u);
        ExpectEachAlone(many, alone);
    }
}

TEST_F(MeasureMany, BadJobsFailAloneAndTheOthersAreMeasured) {
    std::vector<revcheck_job> many = FreshJobs();
    std::vector<revcheck_result> expected = alone;
    const size_t noFormula[] = {0, 17, 40};
    const size_t noFiles[] = {5, 41, many.size() - 1};
    for (size_t i : noFormula) many[i].formula = nullptr;
    for (size_t i : noFiles) many[i].files = nullptr;
    for (size_t i : noFormula) expected[i] = Alone(many[i]);
    for (size_t i : noFiles) expected[i] = Alone(many[i]);
    for (size_t i : noFormula) EXPECT_EQ(expected[i].status, REVCHECK_BAD_ARGUMENT);
    for (size_t i : noFiles) EXPECT_EQ(expected[i].status, REVCHECK_BAD_ARGUMENT);

    for (unsigned threads : {1u, 4u}) {
        for (revcheck_job& job : many) memset(&job.result, 0xA5, sizeof job.result);
        EXPECT_EQ(revcheck_measure_many(many.data(), many.size(), threads), 0);
        ExpectEachAlone(many, expected);
    }
}

TEST(MeasureManyArguments, AnEmptyBatchSucceedsAndNoJobsFail) {
    EXPECT_EQ(revcheck_measure_many(nullptr, 0, 0), 1);
    revcheck_job untouched;
    memset(&untouched, 0xA5, sizeof untouched);
    revcheck_job copy = untouched;
    EXPECT_EQ(revcheck_measure_many(&copy, 0, 4), 1);
    EXPECT_EQ(memcmp(&copy, &untouched, sizeof copy), 0) << "count 0 touches no job";
    EXPECT_EQ(revcheck_measure_many(nullptr, 3, 0), 0);
    EXPECT_EQ(revcheck_measure_many(nullptr, 3, 4), 0);
}

// Three batches at once, each on four threads, all jobs sharing one formula
// and one set: the formula and the set are only read.
TEST_F(MeasureMany, BatchesAtOnceOverOneFormulaAndOneSet) {
    revcheck_job shared;
    memset(&shared, 0, sizeof shared);
    shared.formula = formulas[0];
    shared.files = loaded.sets[0];
    const revcheck_result expected = Alone(shared);
    ASSERT_EQ(expected.status, REVCHECK_OK);

    constexpr uint32_t kBatches = 3;
    std::vector<revcheck_job> batches[kBatches];
    int returned[kBatches] = {};
    std::vector<std::thread> callers;
    for (uint32_t b = 0; b < kBatches; b++) {
        batches[b].assign(200, shared);
        callers.emplace_back([&, b] { returned[b] = revcheck_measure_many(batches[b].data(), batches[b].size(), 4); });
    }
    for (std::thread& caller : callers) caller.join();
    for (uint32_t b = 0; b < kBatches; b++) {
        EXPECT_EQ(returned[b], 1) << b;
        ExpectEachAlone(batches[b], std::vector<revcheck_result>(batches[b].size(), expected));
    }
}

}  // namespace
