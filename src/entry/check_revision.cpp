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
#include "program/run_params.h"

// Room for the host module file's path, as the host module lookup fills it.
constexpr uint32_t kModulePathCapacity = 260;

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
    *versionOut = ReadVersionNumber(versionFile);
    MakeStampLine(versionFile, stampOut);

    // The program is run by this call alone: its tail jumps are aimed by the
    // first run that needs them, so a call over files without a whole block
    // changes no protection for them.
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

    // The host module path is looked up only now that a program is built: a
    // lookup that fails leaves the buffer empty and the host file is skipped.
    char modulePath[kModulePathCapacity];
    if (hostPath == nullptr) {
        memset(modulePath, 0, sizeof modulePath);
        GetHostModulePath(modulePath, kModulePathCapacity);
        hostPath = modulePath;
    }
    const char* paths[3] = {hostPath, file2, file3};
    uint32_t filesMeasured = 0;
    outcome = MeasureFiles(prepared.program, paths, &params, &filesMeasured);
    // Nothing outside this call can reach the program, so it is released
    // rather than left registered for the life of the process.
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
