// The step-image cache, as a service that makes a formula for each login uses
// it: a pool of 64 step texts, fresh random seeds for every call.
//   check_revision_pool_threads, compile_measure_free_pool_threads: on one
//     thread and on min(8, cores) threads at once, calls per second;
//   compile_seen: revcheck_compile + revcheck_free of a step in the cache;
//   compile_unseen: the same with a step never seen before (4096 distinct
//     steps in turn, sixteen times the cache's bound, so every one misses);
//   build_unseen_shared, build_unseen_own: the builder alone on such steps,
//     through the cache and with images of the program's own.
// Files: three of 4 KiB (BenchSmallFile(0) as the host module file).
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_data.h"
#include "thread_calls.h"
#include "entry/entry.h"
#include "revcheck.h"

namespace {

constexpr uint32_t kPoolSteps = 64;
constexpr uint32_t kPoolFormulas = 1024;  // the pool's steps, each with 16 sets of random seeds

struct PoolFormula {
    std::string text;
    uint32_t checksum;  // of a call made alone
};

struct Pool {
    std::string host, version, file2, file3;
    std::vector<PoolFormula> formulas;
    bool ready;
};

uint32_t CheckRevisionOnce(const Pool& pool, const char* formula) {
    uint32_t version = 0, checksum = 0;
    char stamp[kStampCapacity];
    CheckRevisionWithHost(pool.host.c_str(), pool.version.c_str(), pool.file2.c_str(), pool.file3.c_str(), formula,
                          &version, &checksum, stamp, nullptr);
    return checksum;
}

uint32_t CompileMeasureFree(const Pool& pool, const char* text) {
    revcheck_formula* formula = nullptr;
    if (!revcheck_compile(text, &formula, nullptr)) return 0;
    revcheck_result result = {};
    revcheck_measure(formula, pool.host.c_str(), pool.file2.c_str(), pool.file3.c_str(), &result);
    revcheck_free(formula);
    return result.checksum;
}

// "4 A=A^S B=B+C C=C-A A=A&B" with its last three operators varied.
std::string PoolStep(uint32_t i) {
    const char operators[] = {'^', '+', '-', '&'};
    char step[64];
    snprintf(step, sizeof step, "4 A=A^S B=B%cC C=C%cA A=A%cB", operators[i % 4], operators[(i / 4) % 4],
             operators[(i / 16) % 4]);
    return step;
}

const Pool& ThePool() {
    static Pool pool = [] {
        Pool p;
        p.host = BenchSmallFile(0);
        p.version = BenchSmallFile(0);
        p.file2 = BenchSmallFile(1);
        p.file3 = BenchSmallFile(2);
        p.ready = !p.host.empty() && !p.file2.empty() && !p.file3.empty();
        std::mt19937 random(1221);
        for (uint32_t i = 0; i < kPoolFormulas && p.ready; i++) {
            char seeds[48];
            snprintf(seeds, sizeof seeds, "A=%u B=%u C=%u ", uint32_t(random()), uint32_t(random()),
                     uint32_t(random()));
            PoolFormula f{seeds + PoolStep(i % kPoolSteps), 0};
            f.checksum = CheckRevisionOnce(p, f.text.c_str());
            p.ready = f.checksum == CompileMeasureFree(p, f.text.c_str());
            p.formulas.push_back(f);
        }
        return p;
    }();
    return pool;
}

int Threads() { return int(std::min(8u, std::max(1u, std::thread::hardware_concurrency()))); }

// Each thread walks the pool from a place of its own, 3000 calls.
template <typename Call>
void RunPoolThreads(benchmark::State& state, Call call) {
    const Pool& pool = ThePool();
    if (!pool.ready) {
        state.SkipWithError("the files or the pool are not ready");
        return;
    }
    std::atomic<uint32_t> started{0};
    BenchCallsOnThreads(state, 3000, [&] {
        thread_local uint32_t next = started.fetch_add(131);
        const PoolFormula& f = pool.formulas[next++ % kPoolFormulas];
        return call(pool, f.text.c_str()) == f.checksum;
    });
}

void check_revision_pool_threads(benchmark::State& state) { RunPoolThreads(state, CheckRevisionOnce); }
BENCHMARK(check_revision_pool_threads)->Arg(1)->Arg(Threads())->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void compile_measure_free_pool_threads(benchmark::State& state) { RunPoolThreads(state, CompileMeasureFree); }
BENCHMARK(compile_measure_free_pool_threads)->Arg(1)->Arg(Threads())->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// revcheck_compile and revcheck_free of formula texts in turn.
void CompileAndFree(benchmark::State& state, const std::vector<std::string>& texts) {
    size_t next = 0;
    for (auto _ : state) {
        revcheck_formula* formula = nullptr;
        if (!revcheck_compile(texts[next].c_str(), &formula, nullptr)) {
            state.SkipWithError("a formula did not compile");
            return;
        }
        revcheck_free(formula);
        next = next + 1 == texts.size() ? 0 : next + 1;
    }
}

void compile_seen(benchmark::State& state) {
    const Pool& pool = ThePool();
    std::vector<std::string> texts;
    for (const PoolFormula& f : pool.formulas) texts.push_back(f.text);
    CompileAndFree(state, texts);
}
BENCHMARK(compile_seen)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 4096 distinct steps: twelve statements, each an addition or a subtraction.
std::vector<std::string> UnseenSteps(const char* seeds) {
    std::vector<std::string> texts;
    for (uint32_t n = 0; n < 4096; n++) {
        std::string step = std::string(seeds) + "4 A=A^S";
        for (uint32_t bit = 0; bit < 12; bit++) step += (n >> bit) & 1 ? " B=B+A" : " B=B-A";
        texts.push_back(step + " C=C^B");
    }
    return texts;
}

void compile_unseen(benchmark::State& state) { CompileAndFree(state, UnseenSteps("A=1 B=2 C=3 ")); }
BENCHMARK(compile_unseen)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The builder alone over steps never seen: through the cache (a miss, which
// builds one allocation of both images and evicts the image used longest
// ago), against a program that owns its two images, as every build made
// before the cache: what an unseen step costs now against what it cost.
void BuildUnseen(benchmark::State& state, uint32_t flags) {
    const std::vector<std::string> texts = UnseenSteps("");
    size_t next = 0;
    for (auto _ : state) {
        Compilation compilation = {};
        HashProgram* program = nullptr;
        if (!BuildHashProgram(&compilation, nullptr, texts[next].c_str(), kStepsPerBlock, flags, &program)) {
            state.SkipWithError("a step did not build");
            return;
        }
        FreeHashProgram(program);
        ReleaseCompilation(&compilation);
        next = next + 1 == texts.size() ? 0 : next + 1;
    }
}

void build_unseen_shared(benchmark::State& state) { BuildUnseen(state, kBuildShared); }
BENCHMARK(build_unseen_shared)->Unit(benchmark::kMicrosecond)->UseRealTime();

void build_unseen_own(benchmark::State& state) { BuildUnseen(state, 0); }
BENCHMARK(build_unseen_own)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
