// A revision check: the version number and stamp line of the version file,
// then the checksum of the host module file, file2 and file3 under the
// caller's formula. Everything it changes lives on its own stack or in its
// own allocations, so calls from many threads run in parallel.
#include <string.h>

#include "entry/entry.h"
#include "entry/measure.h"
#include "entry/version_stamp.h"
#include "platform/platform.h"
#include "program/hash_program.h"
#include "engine/run_params.h"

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

int CheckRevisionWithHost(const char* hostPath, const char* versionFile, const char* file2,
                          const char* file3, const char* formula, uint32_t* versionOut,
                          uint32_t* checksumOut, char* stampOut, RevisionReport* report) {
    // The version number and the stamp line come before the formula is looked
    // at: the caller gets them whatever becomes of the checksum.
    *versionOut = ReadVersionNumber(versionFile, kPathAnsi);
    MakeStampLine(versionFile, kPathAnsi, stampOut);

    // The program is this call's own; its images are the step-image cache's,
    // aimed for whole blocks before they became executable and shared with
    // any other call of the same step, so its runs change no protection.
    Compilation compilation = {};
    RevisionFormula prepared;
    RevisionOutcome outcome = PrepareRevisionFormula(formula, &compilation, 0, &prepared);
    ReleaseCompilation(&compilation);
    RunParams params;
    PrepareRunParams(&prepared, &params);
    if (outcome != kRevisionMeasured) {
        *checksumOut = 0;
        FillReport(report, &params, 0, outcome);
        return 0;
    }

    // The host module file is the running executable itself, not whatever
    // its path names now.
    const char* paths[3] = {hostPath != nullptr ? hostPath : kOwnExecutable, file2, file3};
    uint32_t filesMeasured = 0;
    FileSkip skipped[3];
    outcome = MeasureFiles(prepared.program, paths, kPathAnsi, &params, &filesMeasured, skipped);
    // Nothing outside this call can reach the program, so it is released
    // rather than left registered for the life of the process; the cache
    // keeps its images for the next call of the same step.
    FreeHashProgram(prepared.program);
    if (outcome != kRevisionMeasured) {
        *checksumOut = 0;
        FillReport(report, &params, filesMeasured, outcome);
        return 0;
    }
    *checksumOut = params.varC;
    FillReport(report, &params, filesMeasured, kRevisionMeasured);
    return 1;
}
