// The compile view's explanations: warnings about a formula whose code
// computes something other than its plain reading, or whose text does not
// mean what it looks like. Each names the statement (or seed token) and the
// kind; where the code departs from the plain reading it carries a
// counterexample, found by running the plain reading and the final records
// on chosen and random inputs.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "step_analysis.h"

enum WarningKind {
    kWarnDeparts,           // the code computes something other than the plain reading
    kWarnUnnamedChanged,    // the code changes A, B or C though the formula never names it
    kWarnReadAsSeed,        // a statement whose second character is "=" was taken for a seed
    kWarnSeedValue,         // a seed that is not a decimal number, or does not fit 32 bits
    kWarnUnknownSeed,       // a seed token whose letter is not A, B or C: passed over
    kWarnDataIgnored,       // the checksum C comes out the same whatever the data
    kWarnBlockPartlyRead,   // reads of width 1 or 2 leave part of each block unread
    kWarnOperandReplaced,   // two operands with no operator between them: the first counts for nothing
};

// The inputs and results of a run on which the code and the plain reading
// disagree. steps steps run from A, B, C (W starts at 0, as in every block)
// over the data words, little-endian in memory.
constexpr uint32_t kCounterexampleWords = 4;
struct Counterexample {
    uint32_t steps;
    uint32_t startA, startB, startC;
    uint32_t data[kCounterexampleWords];
    uint32_t plainA, plainB, plainC;
    uint32_t codeA, codeB, codeC;
};

struct FormulaWarning {
    WarningKind kind;
    std::string statement;     // the statement or seed token the warning is about
    uint32_t statementNumber;  // 1 for the step's first statement; 0 for a seed token or the whole step
    std::string cause;         // for kWarnDeparts: why, where it is known ("" otherwise)
    std::string message;       // one sentence for the formula's author
    int hasCounterexample;
    Counterexample example;
    uint32_t more;  // warnings of the same kind after this one that were left out
};

// At most this many warnings of one kind are kept for a formula, the last
// of them counting the ones left out: a line of two million "X=1" seeds gets
// three unknown-seed warnings, not two million.
constexpr uint32_t kWarningsPerKind = 3;

// Appends w to out, or counts it in the last kept warning of its kind when
// out holds kWarningsPerKind of that kind already.
void AddWarning(std::vector<FormulaWarning>* out, const FormulaWarning& w);

// "departs", "unnamed-changed", "read-as-seed", "seed-value", "unknown-seed",
// "data-ignored", "block-partly-read", "operand-replaced".
const char* WarningKindName(WarningKind kind);

// The warnings about formula (the whole text, seeds included), given what
// AnalyseFormula made of it and its trace. Warnings about what the code
// computes need the step to compile and CheckRevision to accept it.
void ExplainFormula(const char* formula, const StepAnalysis* analysis, const CompileTrace* trace,
                    std::vector<FormulaWarning>* out);

// The seed warnings alone (the read-as-seed, seed-value and unknown-seed kinds).
void ExplainSeeds(const char* formula, std::vector<FormulaWarning>* out);
