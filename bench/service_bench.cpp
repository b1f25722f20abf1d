// The service API and threads: revcheck_measure_call times one measurement
// of three 4 KiB files with a formula compiled once; the *_threads
// benchmarks run CheckRevision, revcheck_measure with one shared formula, and
// compile + measure + free, on one thread and on min(8, cores) threads at
// once, so that the calls per second of N threads can be held against N
// times one thread's. memory_series makes 10^5 calls of each entry and
// reports how much the resident memory grew.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "bench_data.h"
#include "platform/platform.h"
#include "revcheck.h"
#include "revision_check.h"
#include "thread_calls.h"

namespace {

struct SmallFiles {
    RevisionCheck check;
    revcheck_formula* formula;  // kBenchFormula, compiled once for the whole program
    bool ready;
};

const SmallFiles& Files() {
    static SmallFiles files = [] {
        SmallFiles f = {};
        std::string why;
        f.ready = PrepareRevisionCheck(kSmallFileSize, &f.check, &why) && revcheck_compile(kBenchFormula, &f.formula, nullptr);
        return f;
    }();
    return files;
}

uint32_t MeasureOnce(const revcheck_formula* formula, const RevisionCheck& check) {
    revcheck_result result;
    revcheck_measure(formula, check.host.c_str(), check.file2.c_str(), check.file3.c_str(), &result);
    return result.checksum;
}

uint32_t CompileMeasureFree(const RevisionCheck& check) {
    revcheck_formula* formula = nullptr;
    if (!revcheck_compile(kBenchFormula, &formula, nullptr)) return 0;
    uint32_t checksum = MeasureOnce(formula, check);
    revcheck_free(formula);
    return checksum;
}

// One call per iteration; a wrong checksum stops the benchmark.
template <typename Call>
void RunCalls(benchmark::State& state, Call call) {
    const SmallFiles& files = Files();
    if (!files.ready) {
        state.SkipWithError("the small files or the formula are not ready");
        return;
    }
    uint32_t wrong = 0;
    for (auto _ : state) wrong += call(files) != files.check.expected;
    if (wrong) state.SkipWithError("a call gave another checksum");
    state.SetItemsProcessed(state.iterations());
}

void revcheck_measure_call(benchmark::State& state) {
    RunCalls(state, [](const SmallFiles& f) { return MeasureOnce(f.formula, f.check); });
}
BENCHMARK(revcheck_measure_call)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The cores this process may use (a taskset narrows them), at most 8.
int ThreadCount() { return int(std::min(8u, UsableCoreCount())); }

// Calls per second of `threads` threads making kCallsPerThread calls each at
// once.
template <typename Call>
void RunThreads(benchmark::State& state, Call call) {
    constexpr int kCallsPerThread = 3000;
    const SmallFiles& files = Files();
    if (!files.ready) {
        state.SkipWithError("the small files or the formula are not ready");
        return;
    }
    BenchCallsOnThreads(state, kCallsPerThread, [&] { return call(files) == files.check.expected; });
}

void check_revision_threads(benchmark::State& state) {
    RunThreads(state, [](const SmallFiles& f) { return RunRevisionCheck(f.check); });
}
BENCHMARK(check_revision_threads)->Arg(1)->Arg(ThreadCount())->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void measure_threads(benchmark::State& state) {
    RunThreads(state, [](const SmallFiles& f) { return MeasureOnce(f.formula, f.check); });
}
BENCHMARK(measure_threads)->Arg(1)->Arg(ThreadCount())->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void compile_measure_free_threads(benchmark::State& state) {
    RunThreads(state, [](const SmallFiles& f) { return CompileMeasureFree(f.check); });
}
BENCHMARK(compile_measure_free_threads)->Arg(1)->Arg(ThreadCount())->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory in KiB, from the kernel's count of the process's pages.
long ResidentKiB() {
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    long size = 0, resident = 0;
    int read = fscanf(statm, "%ld %ld", &size, &resident);
    fclose(statm);
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The growth in KiB over `calls` calls, after a first thousand that lets the
// allocator's caches fill.
template <typename Call>
double GrowthKiB(const SmallFiles& files, Call call, int calls) {
    for (int i = 0; i < 1000; i++) call(files);
    long before = ResidentKiB();
    for (int i = 0; i < calls; i++) call(files);
    return double(ResidentKiB() - before);
}

void memory_series(benchmark::State& state) {
    const SmallFiles& files = Files();
    if (!files.ready) {
        state.SkipWithError("the small files or the formula are not ready");
        return;
    }
    constexpr int kCalls = 100000;
    for (auto _ : state) {
        state.counters["check_revision_kib"] = GrowthKiB(files, [](const SmallFiles& f) { return RunRevisionCheck(f.check); }, kCalls);
        state.counters["measure_kib"] = GrowthKiB(files, [](const SmallFiles& f) { return MeasureOnce(f.formula, f.check); }, kCalls);
        state.counters["compile_measure_free_kib"] = GrowthKiB(files, [](const SmallFiles& f) { return CompileMeasureFree(f.check); }, kCalls);
        uint32_t version = 0;
        char stamp[61];
        state.counters["version_stamp_kib"] = GrowthKiB(
            files,
            [&](const SmallFiles& f) {
                return uint32_t(revcheck_version_stamp(f.check.version.c_str(), &version, stamp, sizeof stamp));
            },
            kCalls);
    }
}
BENCHMARK(memory_series)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
