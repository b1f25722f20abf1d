// CompileFormula alone on step formulas of 10 to 255 characters: the time per
// character must not grow with the length.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_data.h"
#include "compiler/compiler.h"
#include "support/test_compilation.h"

namespace {

// A step formula of exactly length characters: the width token, then the
// benchmark's four statements over and over, cut at a statement boundary and
// padded with blanks. (10 characters: "4 A=A^S   ").
std::string FormulaOfLength(uint32_t length) {
    static const char* const statements[] = {"A=A^S ", "B=B-C ", "C=C+A ", "A=A+B "};
    std::string text = "4 ";
    for (uint32_t i = 0; text.size() + 6 <= length; ++i) text += statements[i % 4];
    text.resize(length, ' ');
    return text;
}

}  // namespace

static void compile_formula(benchmark::State& state) {
    std::string text = FormulaOfLength(static_cast<uint32_t>(state.range(0)));
    if (!CompileFormula(&testCompilation, text.c_str())) {
        state.SkipWithError("CompileFormula refused the formula");
        return;
    }
    for (auto _ : state) {
        int compiled = CompileFormula(&testCompilation, text.c_str());
        benchmark::DoNotOptimize(compiled);
    }
    state.counters["chars"] = static_cast<double>(text.size());
    state.counters["code_bytes"] = testCompilation.codeSize;
}
BENCHMARK(compile_formula)
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Arg(80)
    ->Arg(160)
    ->Arg(255)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)  // a compilation is mostly system calls: longer runs, less noise
    ->UseRealTime();
