// Calls per second of many threads at once, for the *_threads benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Runs call() callsPerThread times on each of `threads` plain threads at
// once, timed by one clock from the first start to the last end, so that the
// figure means the same for every thread count. call returns 1 when its
// result was right; *wrong counts the calls that were not.
template <typename Call>
double CallsPerSecondOnThreads(int threads, int callsPerThread, Call call, uint32_t* wrong) {
    std::atomic<uint32_t> bad{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> running;
    for (int t = 0; t < threads; t++) {
        running.emplace_back([&] {
            uint32_t mine = 0;
            for (int i = 0; i < callsPerThread; i++) mine += !call();
            bad.fetch_add(mine);
        });
    }
    for (std::thread& thread : running) thread.join();
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    *wrong += bad.load();
    return double(threads) * callsPerThread / spent.count();
}

// The benchmark of state.range(0) threads making callsPerThread calls each:
// the counters calls_per_second and threads, or an error when a call was
// wrong.
template <typename Call>
void BenchCallsOnThreads(benchmark::State& state, int callsPerThread, Call call) {
    const int threads = int(state.range(0));
    uint32_t wrong = 0;
    double perSecond = 0;
    for (auto _ : state) perSecond = CallsPerSecondOnThreads(threads, callsPerThread, call, &wrong);
    if (wrong) state.SkipWithError("a call gave another checksum");
    state.counters["calls_per_second"] = perSecond;
    state.counters["threads"] = threads;
}
