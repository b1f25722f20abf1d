// The two limits in memory: memory_read, how fast this machine reads the
// buffer at all, and c_loop, how fast a compiled loop of the formula's step
// runs over it (what a reimplementation in C gets).
#include <benchmark/benchmark.h>

#include "bench_data.h"

static void memory_read(benchmark::State& state) {
    const uint32_t* words = BenchBuffer();
    for (auto _ : state) {
        uint32_t sum = SumWords(words, kBufferSize / 4);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(memory_read)->Unit(benchmark::kMillisecond)->UseRealTime();

static void c_loop(benchmark::State& state) {
    const uint32_t* words = BenchBuffer();
    for (auto _ : state) {
        HashState hash = {1, 2, 3};
        benchmark::DoNotOptimize(words);
        HashBlocksInC(words, kBufferSize / 1024, &hash);
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(c_loop)->Unit(benchmark::kMillisecond)->UseRealTime();
