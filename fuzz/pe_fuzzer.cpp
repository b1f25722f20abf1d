// libFuzzer target: the PE version-resource reader on arbitrary file bytes.
#include <stdio.h>
#include <stdlib.h>

#include "support/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string problem;
    if (!FuzzPeInput(data, size, &problem)) {
        fprintf(stderr, "PE fuzz: %s\n", problem.c_str());
        abort();
    }
    return 0;
}
