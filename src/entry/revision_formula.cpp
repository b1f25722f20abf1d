// Making a formula text ready to measure with, for CheckRevision and the
// service API alike: the seeds, the step formula's program, and the check
// that its code stays inside the files' data.
#include <string.h>

#include "entry/entry.h"
#include "entry/measure.h"
#include "entry/seeds.h"

// Where an unconfined step formula goes wrong: the first D or T (which are 0
// while files are measured), else no single character (an index or a store
// is a property of the records).
static void DescribeUnconfined(const char* stepFormula, uint32_t reach, CompileFailure* failure) {
    memset(failure, 0, sizeof *failure);
    int32_t position = FirstPointerLetter(stepFormula);
    if (position >= 0) {
        FailAt(failure, position, "'%c' at %d is a pointer that is 0 while files are measured",
               stepFormula[position], int(position));
        return;
    }
    FailAt(failure, -1, "the step code %s", (reach & kReachStores) != 0 ? "writes to memory"
                                                                        : "reads through an index");
}

RevisionOutcome PrepareRevisionFormula(const char* formula, Compilation* compilation, int aim,
                                       RevisionFormula* out) {
    *out = RevisionFormula{};
    memset(&compilation->failure, 0, sizeof compilation->failure);
    compilation->failure.position = -1;

    // Seeds 0 and the default step formula unless the formula says otherwise.
    char stepFormula[kStepFormulaCapacity];
    memset(stepFormula, 0, sizeof stepFormula);
    memcpy(stepFormula, kDefaultStepFormula, strlen(kDefaultStepFormula));
    if (formula != nullptr && formula[0] != '\0' &&
        !ParseSeeds(formula, &out->seedA, &out->seedB, &out->seedC, stepFormula)) {
        FailAt(&compilation->failure, -1, "the step formula is longer than %u characters",
               kStepFormulaCapacity - 1);
        return kRevisionTooLong;
    }

    // The step's images come from the process's cache, shared with every
    // other formula of the same step: seen before, it costs no compilation
    // and no protection change.
    HashProgram* program = nullptr;
    if (!BuildHashProgram(compilation, nullptr, stepFormula, kStepsPerBlock, kBuildShared, &program)) {
        return compilation->failure.outOfMemory ? kRevisionNoMemory : kRevisionNotCompiled;
    }

    // D and T are 0 while files are measured and the data is read-only: code
    // that reaches beyond reads through S would crash the host or read
    // foreign memory.
    if (!IsConfinedToView(stepFormula, program->stepReach)) {
        DescribeUnconfined(stepFormula, program->stepReach, &compilation->failure);
        FreeHashProgram(program);
        return kRevisionUnconfined;
    }

    if (aim && !AimHashProgram(program, kStepsPerBlock)) {
        FreeHashProgram(program);
        compilation->failure.outOfMemory = 1;
        FailAt(&compilation->failure, -1, "the program could not be made ready to run");
        return kRevisionNoMemory;
    }
    out->program = program;
    return kRevisionMeasured;
}
