// The service API: a formula compiled once and measured with any files, from
// any number of threads. A compiled formula is never written after
// revcheck_compile returns it: the builder aimed its program's tail jumps for
// kStepsPerBlock before making it executable, so a run only reads it.
#include <stdio.h>
#include <string.h>

#include "entry/entry.h"
#include "entry/measure.h"
#include "entry/service.h"
#include "entry/version_stamp.h"
#include "platform/platform.h"
#include "revcheck.h"

int RevisionStatus(RevisionOutcome outcome) {
    switch (outcome) {
        case kRevisionMeasured: return REVCHECK_OK;
        case kRevisionNotCompiled: return REVCHECK_NOT_COMPILED;
        case kRevisionTooLong: return REVCHECK_TOO_LONG;
        case kRevisionUnconfined: return REVCHECK_UNCONFINED;
        case kRevisionFileUnreadable: return REVCHECK_FILE_UNREADABLE;
        // A run changes no protection (its jumps are aimed): it fails only
        // when the images were placed beyond the reach of their own jumps.
        case kRevisionNotRun:
        case kRevisionNoMemory: return REVCHECK_NO_MEMORY;
    }
    return REVCHECK_NOT_COMPILED;
}

void FillError(revcheck_error* error, int status, int32_t position, const char* message) {
    if (error == nullptr) return;
    memset(error, 0, sizeof *error);
    error->status = status;
    error->position = position;
    snprintf(error->message, sizeof error->message, "%s", message);
}

extern "C" REVCHECK_API int REVCHECK_CDECL revcheck_compile(const char* formula, revcheck_formula** formulaOut,
                                                            revcheck_error* error) {
    if (formulaOut == nullptr) {
        FillError(error, REVCHECK_BAD_ARGUMENT, -1, "no place for the compiled formula");
        return 0;
    }
    *formulaOut = nullptr;

    Compilation compilation = {};
    RevisionFormula prepared;
    RevisionOutcome outcome = PrepareRevisionFormula(formula, &compilation, 1, &prepared);
    ReleaseCompilation(&compilation);
    if (outcome != kRevisionMeasured) {
        FillError(error, RevisionStatus(outcome), compilation.failure.position, compilation.failure.message);
        return 0;
    }

    revcheck_formula* compiled = static_cast<revcheck_formula*>(AllocatePages(sizeof(revcheck_formula)));
    if (compiled == nullptr) {
        FreeHashProgram(prepared.program);
        FillError(error, REVCHECK_NO_MEMORY, -1, "no memory for the compiled formula");
        return 0;
    }
    compiled->magic = kFormulaMagic;
    compiled->revision = prepared;
    *formulaOut = compiled;
    FillError(error, REVCHECK_OK, -1, "");
    return 1;
}

extern "C" REVCHECK_API int REVCHECK_CDECL revcheck_measure(const revcheck_formula* formula, const char* hostFile,
                                                            const char* file2, const char* file3,
                                                            revcheck_result* result) {
    if (!StartResult(result, formula != nullptr)) return 0;

    RunParams params;
    PrepareRunParams(&formula->revision, &params);
    const char* paths[3] = {hostFile, file2, file3};
    uint32_t measured = 0;
    FileSkip skipped[3];
    // The program was aimed for kStepsPerBlock when it was compiled, so this
    // run writes nothing into it: threads share it without a lock.
    RevisionOutcome outcome =
        MeasureFiles(formula->revision.program, paths, kPathUtf8, &params, &measured, skipped);
    return FinishResult(outcome, measured, skipped, &params, result);
}

int StartResult(revcheck_result* result, int argumentsPresent) {
    if (result == nullptr) return 0;
    memset(result, 0, sizeof *result);
    if (!argumentsPresent) result->status = REVCHECK_BAD_ARGUMENT;
    return argumentsPresent;
}

int FinishResult(RevisionOutcome outcome, uint32_t filesMeasured, const FileSkip skipped[3],
                 const RunParams* params, revcheck_result* result) {
    result->measured = filesMeasured;
    for (uint32_t i = 0; i < 3; i++) {
        result->skipped[i] = skipped[i].reason;
        result->skip_error[i] = skipped[i].systemError;
    }
    result->status = RevisionStatus(outcome);
    if (outcome != kRevisionMeasured) return 0;
    result->checksum = params->varC;
    result->a = params->varA;
    result->b = params->varB;
    result->c = params->varC;
    return 1;
}

extern "C" REVCHECK_API void REVCHECK_CDECL revcheck_free(revcheck_formula* formula) {
    if (formula == nullptr || formula->magic != kFormulaMagic) return;
    formula->magic = 0;
    FreeHashProgram(formula->revision.program);
    ReleasePages(formula, sizeof(revcheck_formula));
}

extern "C" REVCHECK_API int REVCHECK_CDECL revcheck_version_stamp(const char* file, uint32_t* versionOut,
                                                                  char* stampOut, size_t stampSize) {
    if (file == nullptr || versionOut == nullptr || stampOut == nullptr || stampSize == 0) return 0;
    *versionOut = ReadVersionNumber(file, kPathUtf8);
    char stamp[kStampCapacity];
    MakeStampLine(file, kPathUtf8, stamp);
    snprintf(stampOut, stampSize, "%s", stamp);
    return 1;
}

extern "C" REVCHECK_API unsigned REVCHECK_CDECL revcheck_version_number(void) {
    return REVCHECK_VERSION_NUMBER;
}

extern "C" REVCHECK_API const char* REVCHECK_CDECL revcheck_status_name(int status) {
    switch (status) {
        case REVCHECK_OK: return "ok";
        case REVCHECK_TOO_LONG: return "too-long";
        case REVCHECK_NOT_COMPILED: return "not-compiled";
        case REVCHECK_UNCONFINED: return "unconfined";
        case REVCHECK_NO_MEMORY: return "no-memory";
        case REVCHECK_FILE_UNREADABLE: return "file-unreadable";
        case REVCHECK_BAD_ARGUMENT: return "bad-argument";
    }
    return "unknown";
}

extern "C" REVCHECK_API const char* REVCHECK_CDECL revcheck_skip_name(int reason) {
    switch (reason) {
        case REVCHECK_NOT_SKIPPED: return "";
        case REVCHECK_SKIP_NO_PATH: return "no-path";
        case REVCHECK_SKIP_MISSING: return "missing";
        case REVCHECK_SKIP_UNREADABLE: return "unreadable";
        case REVCHECK_SKIP_EMPTY: return "empty";
        case REVCHECK_SKIP_TOO_LARGE: return "too-large";
        case REVCHECK_SKIP_NOT_REGULAR: return "not-a-regular-file";
    }
    return "unknown";
}
