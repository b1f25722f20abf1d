// The cost of one call on small files: check_revision_call times the internal
// entry over three 4 KiB files (compile, build, three mappings, run, release),
// and check_revision_series makes 20,000 calls in a row, timed in batches of
// a thousand, and reports the median time per call of the first five batches
// and of the last five, which must be the same: nothing may pile up from call
// to call. (Medians, since single batches on a busy machine vary by a fifth.)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench_data.h"
#include "revision_check.h"

static void check_revision_call(benchmark::State& state) {
    RunCheckRevision(state, kSmallFileSize);
}
BENCHMARK(check_revision_call)->Unit(benchmark::kMicrosecond)->UseRealTime();

static double MedianOfFive(const double* values) {
    double sorted[5];
    std::copy(values, values + 5, sorted);
    std::sort(sorted, sorted + 5);
    return sorted[2];
}

static void check_revision_series(benchmark::State& state) {
    constexpr int kBatches = 20;
    constexpr int kCallsPerBatch = 1000;
    RevisionCheck check;
    std::string why;
    if (!PrepareRevisionCheck(kSmallFileSize, &check, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    double perCall[kBatches] = {};
    int wrong = 0;
    for (auto _ : state) {
        for (int batch = 0; batch < kBatches; ++batch) {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kCallsPerBatch; ++i) wrong += RunRevisionCheck(check) != check.expected;
            std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
            perCall[batch] = spent.count() / kCallsPerBatch;
        }
    }
    if (wrong) {
        state.SkipWithError("a call in the series gave another checksum");
        return;
    }
    state.counters["first_us"] = MedianOfFive(perCall);
    state.counters["last_us"] = MedianOfFive(perCall + kBatches - 5);
    state.counters["best_us"] = *std::min_element(perCall, perCall + kBatches);
    state.counters["worst_us"] = *std::max_element(perCall, perCall + kBatches);
}
BENCHMARK(check_revision_series)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
