// The parameter block between a caller and the block runner, or the portable
// engine, which reads it alike: sixteen 32-bit words. The runner writes only
// varA, varB and varC.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct RunParams {
    uint32_t paramsSize;     // 64; not read by the runner
    uint32_t reserved1;
    uint32_t stepsPerBlock;  // step copies run per block
    uint32_t blockCount;     // blocks to run
    uint32_t strideD;        // added to D between blocks (two's complement)
    uint32_t strideS;        // added to S between blocks
    uint32_t varD;           // initial D, S, T: addresses
    uint32_t varS;
    uint32_t varT;
    uint32_t varA;           // initial A, B, C; receive the final values
    uint32_t varB;
    uint32_t varC;
    uint32_t reserved2[4];
};

static_assert(sizeof(RunParams) == 64, "RunParams is sixteen words");
static_assert(offsetof(RunParams, stepsPerBlock) == 8 && offsetof(RunParams, blockCount) == 12 &&
                  offsetof(RunParams, strideD) == 16 && offsetof(RunParams, strideS) == 20 &&
                  offsetof(RunParams, varD) == 24 && offsetof(RunParams, varS) == 28 &&
                  offsetof(RunParams, varT) == 32 && offsetof(RunParams, varA) == 36 &&
                  offsetof(RunParams, varB) == 40 && offsetof(RunParams, varC) == 44,
              "RunParams keeps its word order");
