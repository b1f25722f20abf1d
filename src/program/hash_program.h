// A hash program: the init image (W=0), the step image of unrolled step code
// copies, and the entry table into it. Built by BuildHashProgram, run by
// RunHashProgram, released by FreeHashProgram.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "program/run_params.h"

struct HashProgram {
    HashProgram* nextProgram;      // the program registered before this one
    uint32_t flags;                // the builder's flags argument (always 0)
    uint32_t cachedStepsPerBlock;  // stepsPerBlock the tail jumps are aimed for
    uint8_t* entry;                // where a run enters: the init image once aimed
    uint8_t* initImage;
    uint32_t initImageSize;
    uint32_t copies;               // step copies in the step image
    uint32_t stepReach;            // compiledReach of the step code
    uint32_t stepAdvanceS;         // compiledAdvanceS of the step code: bytes of data per step
    uint32_t reserved[7];
    uint8_t* stepImage;
    uint32_t stepImageSize;
    // stepEntries[k] enters the step image so that exactly k copies run;
    // copies + 1 entries.
    uint8_t* stepEntries[1];
};

constexpr uint32_t kStepFormulaCapacity = 256;  // 255 characters and the NUL
constexpr uint32_t kMaxCopies = 1u << 20;

extern HashProgram* programRegistry;  // newest program, null when none

int BuildHashProgram(const char* stepText, uint32_t copies, uint32_t flags, HashProgram** programOut);
void FreeHashProgram(HashProgram* program);
// Runs program over params: 1 with A, B and C in params; 0, with nothing run
// or changed, when stepsPerBlock exceeds the program's copies.
int RunHashProgram(HashProgram* program, RunParams* params);
