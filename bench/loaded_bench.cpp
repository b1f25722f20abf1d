// Loaded file sets and many measurements: revcheck_measure_files over three
// 4 KiB and three 1 MiB files (held against jit_in_memory over as many bytes
// in one buffer), revcheck_measure_memory over the same bytes above 4 GiB
// (64-bit Linux), measure_files from one and from min(8, cores) threads
// sharing one formula and set, and revcheck_measure_many over 1,000 jobs
// (100 formulas x 10 sets of three 64 KiB files) against one thread calling
// measure_files for each job. Every result is checked against the call made
// alone before anything is timed.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_data.h"
#include "platform/platform.h"
#include "revcheck.h"
#include "thread_calls.h"

namespace {

int BenchThreads() { return int(std::min(8u, UsableCoreCount())); }

// One formula (kBenchFormula) over a set of three copies of the first
// fileSize bytes of the benchmark's words, with the checksum revcheck_measure
// gives over the files themselves.
struct LoadedSet {
    revcheck_formula* formula;
    revcheck_files* files;
    uint32_t fileSize;
    revcheck_result expected;
    bool ready;
};

LoadedSet LoadSet(uint32_t fileSize) {
    LoadedSet set = {};
    set.fileSize = fileSize;
    std::string path = BenchFile(fileSize);
    if (path.empty() || !revcheck_compile(kBenchFormula, &set.formula, nullptr)) return set;
    if (!revcheck_files_load(path.c_str(), path.c_str(), path.c_str(), &set.files, nullptr)) return set;
    if (!revcheck_measure(set.formula, path.c_str(), path.c_str(), path.c_str(), &set.expected)) return set;
    revcheck_result loaded;
    set.ready = revcheck_measure_files(set.formula, set.files, &loaded) && loaded.checksum == set.expected.checksum;
    return set;
}

const LoadedSet& SmallSet() {
    static LoadedSet set = LoadSet(4 * kKiB);
    return set;
}

const LoadedSet& LargeSet() {
    static LoadedSet set = LoadSet(1 * kMiB);
    return set;
}

void RunMeasureFiles(benchmark::State& state, const LoadedSet& set) {
    if (!set.ready) {
        state.SkipWithError("the set was not loaded or measured another checksum");
        return;
    }
    uint32_t wrong = 0;
    for (auto _ : state) {
        revcheck_result result;
        revcheck_measure_files(set.formula, set.files, &result);
        wrong += result.checksum != set.expected.checksum;
    }
    if (wrong) state.SkipWithError("a call gave another checksum");
    state.SetBytesProcessed(int64_t(state.iterations()) * 3 * set.fileSize);
}

void measure_files_small(benchmark::State& state) { RunMeasureFiles(state, SmallSet()); }
BENCHMARK(measure_files_small)->Unit(benchmark::kMicrosecond)->UseRealTime();

void measure_files_large(benchmark::State& state) { RunMeasureFiles(state, LargeSet()); }
BENCHMARK(measure_files_large)->Unit(benchmark::kMicrosecond)->UseRealTime();

#if UINTPTR_MAX > 0xFFFFFFFFu
// The large set's bytes in caller memory above 4 GiB, where the generated
// code cannot read them in place.
void measure_memory_high(benchmark::State& state) {
    const LoadedSet& set = LargeSet();
    const size_t size = 3 * size_t(set.fileSize);
    void* hint = reinterpret_cast<void*>(uintptr_t(1) << 35);  // 32 GiB
    void* mapped = mmap(hint, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (!set.ready || mapped == MAP_FAILED || uintptr_t(mapped) < (uintptr_t(1) << 32)) {
        state.SkipWithError("no set, or no memory above 4 GiB");
        if (mapped != MAP_FAILED) munmap(mapped, size);
        return;
    }
    uint8_t* bytes = static_cast<uint8_t*>(mapped);
    revcheck_span spans[3];
    for (uint32_t i = 0; i < 3; i++) {
        memcpy(bytes + i * set.fileSize, BenchBuffer(), set.fileSize);
        spans[i] = revcheck_span{bytes + i * set.fileSize, set.fileSize};
    }
    uint32_t wrong = 0;
    for (auto _ : state) {
        revcheck_result result;
        revcheck_measure_memory(set.formula, spans, &result);
        wrong += result.checksum != set.expected.checksum;
    }
    munmap(mapped, size);
    if (wrong) state.SkipWithError("a call gave another checksum");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(measure_memory_high)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

// Calls per second of `threads` threads each measuring the small set
// kCallsPerThread times at once, from the first start to the last end.
void measure_files_threads(benchmark::State& state) {
    constexpr int kCallsPerThread = 40000;
    const LoadedSet& set = SmallSet();
    if (!set.ready) {
        state.SkipWithError("the set was not loaded or measured another checksum");
        return;
    }
    BenchCallsOnThreads(state, kCallsPerThread, [&] {
        revcheck_result result;
        revcheck_measure_files(set.formula, set.files, &result);
        return result.checksum == set.expected.checksum;
    });
}
BENCHMARK(measure_files_threads)->Arg(1)->Arg(BenchThreads())->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- 1,000 jobs ---------------------------------------------------------------
constexpr uint32_t kJobFormulas = 100;
constexpr uint32_t kJobSets = 10;
constexpr uint32_t kJobFileSize = 64 * kKiB;

// The jobs in two orders: formula by formula (each job over another set than
// the one before) and set by set (a set's jobs side by side), and the result
// of each job measured alone.
struct JobBatch {
    std::vector<revcheck_formula*> formulas;
    std::vector<revcheck_files*> sets;
    std::vector<revcheck_job> byFormula, bySet;
    std::vector<revcheck_result> aloneByFormula, aloneBySet;
    bool ready;
};

// 100 step formulas that differ in their operators (base 3 digits of i
// choose ^, + or - for each statement), so that the jobs run 100 programs.
std::string JobFormula(uint32_t i) {
    const char ops[] = "^+-";
    char text[96];
    snprintf(text, sizeof text, "A=%u B=2 C=3 4 A=A%cS B=B%cC C=C%cA A=A%cB C=C%cB", i, ops[i % 3], ops[i / 3 % 3],
             ops[i / 9 % 3], ops[i / 27 % 3], ops[i / 81 % 3]);
    return text;
}

revcheck_job Job(revcheck_formula* formula, revcheck_files* files) {
    revcheck_job job;
    memset(&job, 0, sizeof job);
    job.formula = formula;
    job.files = files;
    return job;
}

const JobBatch& Batch() {
    static JobBatch batch = [] {
        JobBatch b = {};
        std::string path = BenchFile(kJobFileSize);
        if (path.empty()) return b;
        for (uint32_t i = 0; i < kJobFormulas; i++) {
            revcheck_formula* formula = nullptr;
            if (!revcheck_compile(JobFormula(i).c_str(), &formula, nullptr)) return b;
            b.formulas.push_back(formula);
        }
        for (uint32_t i = 0; i < kJobSets; i++) {
            revcheck_files* files = nullptr;
            if (!revcheck_files_load(path.c_str(), path.c_str(), path.c_str(), &files, nullptr)) return b;
            b.sets.push_back(files);
        }
        for (revcheck_formula* formula : b.formulas)
            for (revcheck_files* files : b.sets) b.byFormula.push_back(Job(formula, files));
        for (revcheck_files* files : b.sets)
            for (revcheck_formula* formula : b.formulas) b.bySet.push_back(Job(formula, files));
        for (revcheck_job& job : b.byFormula) {
            if (!revcheck_measure_files(job.formula, job.files, &job.result)) return b;
            b.aloneByFormula.push_back(job.result);
        }
        for (revcheck_job& job : b.bySet) {
            revcheck_measure_files(job.formula, job.files, &job.result);
            b.aloneBySet.push_back(job.result);
        }
        b.ready = true;
        return b;
    }();
    return batch;
}

void CountJobs(benchmark::State& state, size_t jobs) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(jobs));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(jobs) * 3 * kJobFileSize);
}

// One thread calling revcheck_measure_files for each job, formula by formula.
void measure_files_jobs(benchmark::State& state) {
    const JobBatch& batch = Batch();
    if (!batch.ready) {
        state.SkipWithError("the formulas or sets are not ready");
        return;
    }
    std::vector<revcheck_job> jobs = batch.byFormula;
    uint32_t wrong = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < jobs.size(); i++) {
            revcheck_measure_files(jobs[i].formula, jobs[i].files, &jobs[i].result);
            wrong += jobs[i].result.checksum != batch.aloneByFormula[i].checksum;
        }
    }
    if (wrong) state.SkipWithError("a job gave another checksum");
    CountJobs(state, jobs.size());
}
BENCHMARK(measure_files_jobs)->Unit(benchmark::kMillisecond)->UseRealTime();

void RunMany(benchmark::State& state, const std::vector<revcheck_job>& order,
             const std::vector<revcheck_result>& alone) {
    if (!Batch().ready) {
        state.SkipWithError("the formulas or sets are not ready");
        return;
    }
    std::vector<revcheck_job> jobs = order;
    const unsigned threads = unsigned(state.range(0));
    uint32_t wrong = 0;
    for (auto _ : state) {
        wrong += !revcheck_measure_many(jobs.data(), jobs.size(), threads);
        for (size_t i = 0; i < jobs.size(); i++) wrong += jobs[i].result.checksum != alone[i].checksum;
    }
    if (wrong) state.SkipWithError("a job failed or gave another checksum");
    CountJobs(state, jobs.size());
    state.counters["threads"] = threads;
}

// The jobs formula by formula on 1 and N threads, and set by set on N
// threads: whether a set's jobs side by side pay.
void measure_many_jobs(benchmark::State& state) { RunMany(state, Batch().byFormula, Batch().aloneByFormula); }
BENCHMARK(measure_many_jobs)->Arg(1)->Arg(BenchThreads())->Unit(benchmark::kMillisecond)->UseRealTime();

void measure_many_jobs_by_set(benchmark::State& state) { RunMany(state, Batch().bySet, Batch().aloneBySet); }
BENCHMARK(measure_many_jobs_by_set)->Arg(BenchThreads())->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
