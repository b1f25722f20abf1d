#include "measure_request.h"

#include <stdio.h>
#include <string.h>

#include "entry/seeds.h"
#include "hex_text.h"
#include "program/hash_program.h"
#include "skip_text.h"

const char* StatusName(int status) {
    return status == kStatusFileSkipped ? "file-skipped" : revcheck_status_name(status);
}

int FirstRequiredSkipped(const MeasureRequest* request, const MeasureOutcome* outcome) {
    for (int i = 0; i < 3; i++) {
        if (((request->required >> i) & 1) && outcome->measured.skipped[i] != REVCHECK_NOT_SKIPPED) return i;
    }
    return -1;
}

// A required file that was skipped fails the request, the first such file
// named in out->message (by its label: the caller knows its path): the
// checksum would leave that file out.
static void RequireFiles(const MeasureRequest* request, MeasureOutcome* out) {
    int i = FirstRequiredSkipped(request, out);
    if (i >= 0) {
        std::string reason = SkipReasonText(out->measured.skipped[i], out->measured.skip_error[i]);
        snprintf(out->message, sizeof out->message, "%s was skipped (%s), and every file is required",
                 kFileLabels[i], reason.c_str());
        out->result = 0;
        out->status = kStatusFileSkipped;
        out->a = out->b = out->c = 0;
    }
}

// The seeds a refused formula assigned, as the library parses them.
static void SeedsOf(const char* formula, MeasureOutcome* out) {
    char step[kStepFormulaCapacity] = {0};
    if (formula != nullptr && formula[0] != '\0') ParseSeeds(formula, &out->a, &out->b, &out->c, step);
}

int StartMeasureOutcome(const revcheck_formula* compiled, const revcheck_error* compileError,
                        const MeasureRequest* request, MeasureOutcome* out) {
    memset(out, 0, sizeof *out);
    if (request->versionFile != nullptr)
        revcheck_version_stamp(request->versionFile, &out->version, out->stamp, sizeof out->stamp);
    if (compiled == nullptr) {
        out->status = compileError->status;
        snprintf(out->message, sizeof out->message, "%s", compileError->message);
        SeedsOf(request->formula, out);
        return 0;
    }
    return 1;
}

void FinishMeasureOutcome(const MeasureRequest* request, int result, const revcheck_result* measured,
                          MeasureOutcome* out) {
    out->result = result;
    out->measured = *measured;
    out->status = out->measured.status;
    out->a = out->measured.a;
    out->b = out->measured.b;
    out->c = out->measured.c;
    if (!out->result) {
        snprintf(out->message, sizeof out->message, "%s",
                 out->status == REVCHECK_FILE_UNREADABLE ? "a file opened but could not be read whole"
                                                         : "the files could not be measured");
        return;
    }
    RequireFiles(request, out);
}

void MeasureRequestWith(const revcheck_formula* compiled, const revcheck_error* compileError,
                        const MeasureRequest* request, MeasureOutcome* out) {
    if (!StartMeasureOutcome(compiled, compileError, request, out)) return;
    revcheck_result measured;
    int result = revcheck_measure(compiled, request->files[0], request->files[1], request->files[2], &measured);
    FinishMeasureOutcome(request, result, &measured, out);
}

void AddMeasureOutcomeJson(const MeasureRequest* request, const MeasureOutcome* outcome, Json* out) {
    Json& json = *out;
    json["result"] = outcome->result;
    if (request->versionFile != nullptr) {
        json["version"] = HexWord(outcome->version);
        json["stamp"] = BytesAsJsonText(outcome->stamp);
    }
    json["checksum"] = HexWord(outcome->result ? outcome->measured.checksum : 0);
    json["a"] = HexWord(outcome->a);
    json["b"] = HexWord(outcome->b);
    json["c"] = HexWord(outcome->c);
    json["measured"] = Json::array();
    for (uint32_t i = 0; i < 3; i++) json["measured"].push_back(((outcome->measured.measured >> i) & 1) != 0);
    json["skipped"] = Json::array();
    for (uint32_t i = 0; i < 3; i++) {
        uint32_t reason = outcome->measured.skipped[i];
        if (reason == REVCHECK_NOT_SKIPPED)
            json["skipped"].push_back(nullptr);
        else
            json["skipped"].push_back(SkipReasonText(reason, outcome->measured.skip_error[i]));
    }
    json["status"] = StatusName(outcome->status);
    if (!outcome->result) json["message"] = outcome->message;
}
