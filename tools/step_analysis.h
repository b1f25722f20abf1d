// What CheckRevision makes of a formula text before it opens any file: the
// seeds, the step formula as the builder compiles it, its code, and whether
// the step is refused because its code could reach memory other than the
// data of the measured files.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "compiler/compiler.h"
#include "program/hash_program.h"

struct StepAnalysis {
    uint32_t seedA, seedB, seedC;
    char step[kStepFormulaCapacity];  // upper-cased, as the builder compiles it
    int tooLong;                      // the step formula has more than 255 characters
    int compiled;                     // CompileFormula accepted the step
    CompileFailure failure;           // why it did not, and where
    uint32_t reach;                   // what the step code reaches (kReach* bits)
    int refused;                      // CheckRevision would return 0
    const char* reason;               // why it is refused, as DescribeRefusal words the library's
                                      // message; "" when it is not
    char reasonText[224];             // where reason points when it is made for this formula
    uint8_t code[kScratchBufferSize];
    uint32_t codeSize;
    uint8_t initCode[kScratchBufferSize];
    uint32_t initCodeSize;
};

// Splits formula (null or empty: no seeds, the default step formula) as
// CheckRevision does, upper-cases the step and compiles the init formula and
// the step. When trace is not null it receives the step's records after the
// parse loop and after the rewriting passes. Always fills *out; returns 1 when
// CheckRevision would accept the step, 0 when it would refuse it.
int AnalyseFormula(const char* formula, CompileTrace* trace, StepAnalysis* out);

// A refusal as the tool words it: a lead for the kind of status (REVCHECK_*),
// then the library's own message, so that every output of the tool gives the
// same reason for one refusal. "it could touch memory other than the files'
// data: the step code reads through an index".
void DescribeRefusal(int status, const char* message, char* out, size_t size);
