// One differential case: a step formula built into a native hash program and
// run over test memory, its final records run by the record interpreter over
// a copy of the same memory, and (where the host runs generated code) the
// same formula built for the portable engine and run over another copy; A,
// B, C and every byte of memory must agree. Shared by the differential test
// and the formula fuzz target.
#pragma once

#include <stdint.h>
#include <string>

enum DifferentialVerdict {
    kDifferentialNotBuilt = 0,     // the builder refused the formula: nothing to compare
    kDifferentialAgreed,           // native run and interpreter agree
    kDifferentialOutOfBounds,      // the interpreter saw an access outside the test memory: not run natively
    kDifferentialDiverged,         // they disagree: a fault of the compiler or the runner
    kDifferentialBadRecord,        // a final record has no meaning: a fault of the compiler
    kDifferentialUnconfined,       // the records reach memory that the program's stepReach does not admit
    kDifferentialEnginesDiffer,    // the portable engine and the generated code disagree
};

struct DifferentialResult {
    DifferentialVerdict verdict;
    std::string detail;  // for a fault: the formula, the case and what differed
    uint32_t stepReach;  // the built program's stepReach (kReach* bits); 0 when not built
};

// Runs stepText (a step formula, as the builder takes it) with the run
// parameters and memory drawn from dataSeed: copies, stepsPerBlock,
// blockCount, strides, the pointers and A, B, C. memoryForms 0 keeps the
// pointers D and T at 0, as CheckRevision does.
void RunDifferentialCase(const char* stepText, uint64_t dataSeed, int memoryForms, DifferentialResult* result);
