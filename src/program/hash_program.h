// A hash program: the init image (W=0), the step image of unrolled step code
// copies, and the entry table into it. Built by BuildHashProgram, run by
// RunHashProgram, released by FreeHashProgram.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "program/run_params.h"

struct PortableStep;

struct HashProgram {
    HashProgram* nextProgram;      // the program registered before this one
    uint32_t flags;                // the builder's flags argument (always 0)
    uint32_t cachedStepsPerBlock;  // stepsPerBlock the tail jumps are aimed for
    uint8_t* entry;                // where a run enters: the init image once aimed
    uint8_t* initImage;
    uint32_t initImageSize;
    uint32_t copies;               // step copies in the step image
    uint32_t stepReach;            // compiledReach of the step code
    // The decoded step when the portable engine runs the program, which then
    // has no images; null when the generated code runs it.
    PortableStep* portableStep;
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

// BuildHashProgram's flags: which engine runs the step. With neither, the
// process's choice (ChosenEngine, engine_choice.h). The generated code is
// replaced by the portable engine where the system refuses executable
// memory; kBuildJit fails instead where the host cannot run generated code.
constexpr uint32_t kBuildJit = 1;
constexpr uint32_t kBuildPortable = 2;

int BuildHashProgram(const char* stepText, uint32_t copies, uint32_t flags, HashProgram** programOut);
void FreeHashProgram(HashProgram* program);
// Runs program over params: 1 with A, B and C in params; 0, with nothing run
// or changed, when stepsPerBlock exceeds the program's copies.
int RunHashProgram(HashProgram* program, RunParams* params);
