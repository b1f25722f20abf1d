// A revision check: the version number and stamp line of the version file,
// then the checksum of the host module file, file2 and file3 under the
// caller's formula.
#include <string.h>

#include "entry/entry.h"
#include "entry/measure.h"
#include "entry/seeds.h"
#include "entry/version_stamp.h"
#include "platform/platform.h"
#include "program/hash_program.h"
#include "program/run_params.h"

constexpr uint32_t kStepsPerBlock = 256;  // one step per 32-bit word of a 1024-byte block

// Hands back the final A, B and C, which files were measured and why the
// call ended, when the caller asked for it.
static void FillReport(RevisionReport* report, const RunParams* params, uint32_t filesMeasured,
                       RevisionOutcome outcome) {
    if (report == nullptr) return;
    report->a = params->varA;
    report->b = params->varB;
    report->c = params->varC;
    report->filesMeasured = filesMeasured;
    report->outcome = outcome;
}

// The checksum under one hash program: the host module file, file2 and file3
// in turn, A, B and C carrying over from file to file. 0 when a file could
// not be read whole or the runner failed on one, since the checksum would
// then be wrong; *outcome says which.
static int MeasureThreeFiles(HashProgram* program, const char* hostPath, const char* file2,
                             const char* file3, RunParams* params, uint32_t* filesMeasured,
                             RevisionOutcome* outcome) {
    // A null hostPath measures the executable of this process itself.
    const char* paths[3] = {hostPath, file2, file3};
    *filesMeasured = 0;
    for (uint32_t i = 0; i < 3; i++) {
        FileOutcome file = kFileSkipped;
        if (!MeasureFile(program, paths[i], params, &file)) {
            *outcome = file == kFileUnreadable ? kRevisionFileUnreadable : kRevisionNotRun;
            return 0;
        }
        if (file == kFileMeasured) *filesMeasured |= 1u << i;
    }
    *outcome = kRevisionMeasured;
    return 1;
}

static int CheckRevisionLocked(const char* hostPath, const char* versionFile, const char* file2,
                               const char* file3, const char* formula, uint32_t* versionOut,
                               uint32_t* checksumOut, char* stampOut, RevisionReport* report) {
    // The version number and the stamp line come before the formula is looked
    // at: the caller gets them whatever becomes of the checksum.
    *versionOut = ReadVersionNumber(versionFile);
    MakeStampLine(versionFile, stampOut);

    // Seeds 0 and the default step formula unless the formula says otherwise.
    char stepFormula[kStepFormulaCapacity];
    memset(stepFormula, 0, sizeof stepFormula);
    memcpy(stepFormula, kDefaultStepFormula, strlen(kDefaultStepFormula));
    RunParams params;
    memset(&params, 0, sizeof params);
    params.paramsSize = sizeof params;
    params.stepsPerBlock = kStepsPerBlock;
    if (formula != nullptr && formula[0] != '\0' &&
        !ParseSeeds(formula, &params.varA, &params.varB, &params.varC, stepFormula)) {
        *checksumOut = 0;
        FillReport(report, &params, 0, kRevisionTooLong);
        return 0;
    }

    HashProgram* program = nullptr;
    if (!BuildHashProgram(stepFormula, kStepsPerBlock, 0, &program)) {
        *checksumOut = 0;
        FillReport(report, &params, 0, kRevisionNotCompiled);
        return 0;
    }

    // D and T are 0 here and the views are read-only: code that reaches
    // beyond reads through S would crash the host or read foreign memory.
    if (!IsConfinedToView(stepFormula, program->stepReach)) {
        FreeHashProgram(program);
        *checksumOut = 0;
        FillReport(report, &params, 0, kRevisionUnconfined);
        return 0;
    }

    uint32_t filesMeasured = 0;
    RevisionOutcome outcome = kRevisionMeasured;
    int measured = MeasureThreeFiles(program, hostPath, file2, file3, &params, &filesMeasured, &outcome);
    // Nothing outside this call can reach the program, so it is released
    // rather than left registered for the life of the process.
    FreeHashProgram(program);
    if (!measured) {
        *checksumOut = 0;
        FillReport(report, &params, filesMeasured, outcome);
        return 0;
    }
    *checksumOut = params.varC;
    FillReport(report, &params, filesMeasured, kRevisionMeasured);
    return 1;
}

int CheckRevisionWithHost(const char* hostPath, const char* versionFile, const char* file2,
                          const char* file3, const char* formula, uint32_t* versionOut,
                          uint32_t* checksumOut, char* stampOut, RevisionReport* report) {
    // The compiler's record list and scratch buffers and the program registry
    // are globals: one call at a time, across all threads of the process.
    LockLibrary();
    int result = CheckRevisionLocked(hostPath, versionFile, file2, file3, formula, versionOut,
                                     checksumOut, stampOut, report);
    UnlockLibrary();
    return result;
}
