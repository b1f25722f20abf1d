// The generated code alone: RunHashProgram with the formula's 256-copy program
// over the in-memory buffer, first the 64 MiB that c_loop reads, then growing
// sizes; and the portable engine running the same program's records over the
// same 64 MiB. Before timing, A, B and C are checked against the C loop's, so
// that a wrong program cannot pass for a fast one.
#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "program/hash_program.h"
#include "engine/run_params.h"
#include "support/test_compilation.h"

namespace {

// The program of the generated code (kBuildJit) or of the portable engine
// (kBuildPortable), built once.
HashProgram* BenchProgram(uint32_t engineFlag) {
    static HashProgram* programs[3] = {};
    HashProgram** program = &programs[engineFlag];
    if (!*program && !BuildHashProgram(&testCompilation, &testRegistry, kBenchStep, 256, engineFlag, program)) {
        *program = nullptr;
    }
    return *program;
}

RunParams ParamsOver(const uint32_t* words, uint32_t size) {
    RunParams params = {};
    params.paramsSize = sizeof(RunParams);
    params.stepsPerBlock = 256;
    params.blockCount = size / 1024;
    params.varS = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(words));
    params.varA = 1;
    params.varB = 2;
    params.varC = 3;
    return params;
}

// 1 when the program gives the C loop's A, B and C over size bytes.
int AgreesWithC(HashProgram* program, uint32_t size, std::string* why) {
    const uint32_t* words = BenchBuffer();
    RunParams params = ParamsOver(words, size);
    HashState expected = {1, 2, 3};
    HashBlocksInC(words, size / 1024, &expected);
    if (!RunHashProgram(program, &params)) {
        *why = "RunHashProgram failed";
        return 0;
    }
    if (params.varA != expected.a || params.varB != expected.b || params.varC != expected.c) {
        *why = "the program's A, B, C differ from the C loop's";
        return 0;
    }
    return 1;
}

void RunProgram(benchmark::State& state, uint32_t engineFlag, uint32_t size) {
    HashProgram* program = BenchProgram(engineFlag);
    std::string why = "BuildHashProgram failed";
    if (!program || !AgreesWithC(program, size, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const uint32_t* words = BenchBuffer();
    for (auto _ : state) {
        RunParams params = ParamsOver(words, size);
        RunHashProgram(program, &params);
        benchmark::DoNotOptimize(params);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

}  // namespace

static void jit(benchmark::State& state) {
    RunProgram(state, kBuildJit, kBufferSize);
}
BENCHMARK(jit)->Unit(benchmark::kMillisecond)->UseRealTime();

static void portable(benchmark::State& state) {
    RunProgram(state, kBuildPortable, kBufferSize);
}
BENCHMARK(portable)->Unit(benchmark::kMillisecond)->UseRealTime();

static void jit_size(benchmark::State& state) {
    RunProgram(state, kBuildJit, static_cast<uint32_t>(state.range(0)));
}
BENCHMARK(jit_size)->Apply(GrowingSizes);

// The generated code over as many bytes as the loaded sets hold (three 4 KiB
// or three 1 MiB files), in one buffer: what revcheck_measure_files is held
// against.
static void jit_in_memory(benchmark::State& state) {
    RunProgram(state, kBuildJit, static_cast<uint32_t>(state.range(0)));
}
BENCHMARK(jit_in_memory)->Arg(3 * 4 * kKiB)->Arg(3 * kMiB)->Unit(benchmark::kMicrosecond)->UseRealTime();
