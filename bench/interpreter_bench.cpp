// The portable limit: the record interpreter of the tests running the
// formula's final record list over the same 64 MiB as c_loop and jit, block by
// block as the runner does (what a reimplementation without code generation
// gets). Its A, B and C are checked against the C loop's before timing.
#include <benchmark/benchmark.h>

#include "bench_data.h"

#ifdef REVCHECK_BENCH_INTERPRETER

#include "compiler/compiler.h"
#include "support/record_interpreter.h"
#include "support/test_compilation.h"

static void interpreter(benchmark::State& state) {
    static CompileTrace trace;
    testCompilation.trace = &trace;
    int compiled = CompileFormula(&testCompilation, kBenchStep);
    testCompilation.trace = nullptr;
    if (!compiled || trace.truncated) {
        state.SkipWithError("CompileFormula refused the formula");
        return;
    }
    uint32_t* words = const_cast<uint32_t*>(BenchBuffer());
    uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(words));
    InterpreterMemory memory = {base, reinterpret_cast<uint8_t*>(words), kBufferSize};
    auto params = [&]() {
        RunParams p = {};
        p.paramsSize = sizeof(RunParams);
        p.stepsPerBlock = 256;
        p.blockCount = kBufferSize / 1024;
        p.varS = base;
        p.varA = 1;
        p.varB = 2;
        p.varC = 3;
        return p;
    };

    RunParams check = params();
    InterpreterFault fault = {};
    HashState expected = {1, 2, 3};
    HashBlocksInC(words, kBufferSize / 1024, &expected);
    if (!InterpretRun(trace.final, trace.finalCount, 256, &check, &memory, &fault) ||
        check.varA != expected.a || check.varB != expected.b || check.varC != expected.c) {
        state.SkipWithError("the interpreter's A, B, C differ from the C loop's");
        return;
    }
    for (auto _ : state) {
        RunParams p = params();
        InterpretRun(trace.final, trace.finalCount, 256, &p, &memory, &fault);
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(interpreter)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif
