// libFuzzer target: the formula path (CompileFormula, ParseSeeds, the built
// program against the record interpreter, confined code kept inside its
// memory). A problem aborts, which libFuzzer keeps as a crash input.
#include <stdio.h>
#include <stdlib.h>

#include "support/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string problem;
    if (!FuzzFormulaInput(data, size, &problem)) {
        fprintf(stderr, "formula fuzz: %s\n", problem.c_str());
        abort();
    }
    return 0;
}
