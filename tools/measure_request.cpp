#include "measure_request.h"

#include <stdio.h>
#include <string.h>

#include "entry/seeds.h"
#include "hex_text.h"
#include "program/hash_program.h"

// The seeds a refused formula assigned, as the library parses them.
static void SeedsOf(const char* formula, MeasureOutcome* out) {
    char step[kStepFormulaCapacity] = {0};
    if (formula != nullptr && formula[0] != '\0') ParseSeeds(formula, &out->a, &out->b, &out->c, step);
}

void MeasureRequestWith(const revcheck_formula* compiled, const revcheck_error* compileError,
                        const MeasureRequest* request, MeasureOutcome* out) {
    memset(out, 0, sizeof *out);
    if (request->versionFile != nullptr)
        revcheck_version_stamp(request->versionFile, &out->version, out->stamp, sizeof out->stamp);
    if (compiled == nullptr) {
        out->status = compileError->status;
        snprintf(out->message, sizeof out->message, "%s", compileError->message);
        SeedsOf(request->formula, out);
        return;
    }
    out->result = revcheck_measure(compiled, request->files[0], request->files[1], request->files[2], &out->measured);
    out->status = out->measured.status;
    out->a = out->measured.a;
    out->b = out->measured.b;
    out->c = out->measured.c;
    if (!out->result) {
        snprintf(out->message, sizeof out->message, "%s",
                 out->status == REVCHECK_FILE_UNREADABLE ? "a file opened but could not be read whole"
                                                         : "the files could not be measured");
    }
}

void AddMeasureOutcomeJson(const MeasureRequest* request, const MeasureOutcome* outcome, Json* out) {
    Json& json = *out;
    json["result"] = outcome->result;
    if (request->versionFile != nullptr) {
        json["version"] = HexWord(outcome->version);
        json["stamp"] = outcome->stamp;
    }
    json["checksum"] = HexWord(outcome->result ? outcome->measured.checksum : 0);
    json["a"] = HexWord(outcome->a);
    json["b"] = HexWord(outcome->b);
    json["c"] = HexWord(outcome->c);
    json["measured"] = Json::array();
    for (uint32_t i = 0; i < 3; i++) json["measured"].push_back(((outcome->measured.measured >> i) & 1) != 0);
    json["status"] = revcheck_status_name(outcome->status);
    if (!outcome->result) json["message"] = outcome->message;
}
