// One measurement as the tool reports it, for `revcheck --json` and for each
// line of `revcheck batch`: the version and stamp of a version file, and the
// checksum of a compiled formula over three files, through the service API.
#pragma once

#include <stdint.h>

#include "json_text.h"
#include "revcheck.h"

struct MeasureRequest {
    const char* formula;      // the formula text, for the seeds of a refusal; null: none
    const char* versionFile;  // null: no version or stamp asked for
    const char* files[3];     // host, file2, file3; a null path is skipped
    // Bit i set: file i must be measured (--require-all, for the files the
    // caller named); a skipped one fails the request with kStatusFileSkipped.
    uint32_t required;
};

// The tool's own status beside the library's REVCHECK_* ones: a required
// file was skipped. Named "file-skipped".
constexpr int kStatusFileSkipped = 100;

// The stable name of a status: the library's, or "file-skipped".
const char* StatusName(int status);

struct MeasureOutcome {
    int result;  // 1 measured; 0 refused, a file could not be read whole, or a required file skipped
    uint32_t version;
    char stamp[61];
    revcheck_result measured;
    uint32_t a, b, c;          // the final values; on a refusal, the seeds; 0 for a required file skipped
    int status;                // REVCHECK_*, or kStatusFileSkipped
    char message[192];         // why the result is 0; "" when it is 1
};

// Measures with compiled (null when compilation failed, compileError then
// saying why) and fills *out.
void MeasureRequestWith(const revcheck_formula* compiled, const revcheck_error* compileError,
                        const MeasureRequest* request, MeasureOutcome* out);

// The first file that request requires and that was skipped; -1 when none.
int FirstRequiredSkipped(const MeasureRequest* request, const MeasureOutcome* outcome);

// MeasureRequestWith in two halves, for a measurement made elsewhere (over
// loaded files, or many at once): StartMeasureOutcome fills the version and
// stamp, and on a refusal everything; 1 when the files are still to be
// measured with compiled, whose result FinishMeasureOutcome then takes.
int StartMeasureOutcome(const revcheck_formula* compiled, const revcheck_error* compileError,
                        const MeasureRequest* request, MeasureOutcome* out);
void FinishMeasureOutcome(const MeasureRequest* request, int result, const revcheck_result* measured,
                          MeasureOutcome* out);

// Adds the fields of the --json object to json: result, version and stamp
// (when asked for), checksum, a, b, c, measured ([bool, bool, bool]),
// skipped (for each file null, or why it was skipped) and status, and the
// message when the result is 0.
void AddMeasureOutcomeJson(const MeasureRequest* request, const MeasureOutcome* outcome, Json* json);
