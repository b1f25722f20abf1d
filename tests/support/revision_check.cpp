/*
 * Calls CheckRevisionWithHost with its outputs preset to recognisable garbage, gathers what comes
 * back, and puts each difference from the checksum model into words. It also keeps one set of
 * reference files per process, written on first use, which the sample compilation needs in place
 * first.
 */
#include "support/revision_check.h"

#include <stdio.h>
#include <string.h>

#include "support/test_paths.h"

const char kReferenceStamp[] = "one.dll 12/31/99 23:59:58 1500";

// kSampleChecksum belongs to this exact text and to the bytes of the reference files; changing
// either calls for a new constant.
const char kSampleFormula[] = "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B";

int CompileSampleOverReferences(revcheck_formula** formula) {
    *formula = nullptr;
    return ReferencesWritten() && revcheck_compile(kSampleFormula, formula, nullptr);
}

RevisionCall CallCheckRevision(const std::string& host, const std::string& versionFile, const std::string& file2,
                               const std::string& file3, const char* formula) {
    RevisionCall call = {};
    char stamp[kStampCapacity + 16];
    memset(stamp, 0x5A, sizeof stamp);  // a line that is not written shows as garbage
    // Ends the garbage, so that making a std::string of an unwritten stamp stops inside the
    // buffer.
    stamp[sizeof stamp - 1] = 0;
    call.version = 0xDEADBEEF;
    call.checksum = 0xDEADBEEF;
    call.result = CheckRevisionWithHost(host.c_str(), versionFile.c_str(), file2.c_str(), file3.c_str(), formula,
                                        &call.version, &call.checksum, stamp, &call.report);
    call.stamp = stamp;
    return call;
}

std::string CompareWithModel(const RevisionCall& call, const ModelResult& model) {
    // The model's own problem is returned alone, before its values are compared with the call's.
    if (!model.problem.empty()) return "model: " + model.problem;
    char line[300];
    std::string out;
    if (call.result != model.result || call.checksum != model.checksum) {
        snprintf(line, sizeof line, "result %d checksum %08X, model %d %08X; ", call.result, call.checksum,
                 model.result, model.checksum);
        out += line;
    }
    if (call.report.a != model.a || call.report.b != model.b || call.report.c != model.c) {
        snprintf(line, sizeof line, "A B C %08X %08X %08X, model %08X %08X %08X; ", call.report.a, call.report.b,
                 call.report.c, model.a, model.b, model.c);
        out += line;
    }
    if (call.report.outcome != model.outcome) {
        snprintf(line, sizeof line, "outcome %u, model %u; ", uint32_t(call.report.outcome), uint32_t(model.outcome));
        out += line;
    }
    // A refusal must store 0: one that leaves the checksum alone still holds 0xDEADBEEF and is
    // reported here.
    if (call.result == 0 && call.checksum != 0) out += "a refusal with a checksum; ";
    return out;
}

const ReferenceSet& References() {
    static ReferenceSet set;
    static int written = 0;
    if (!written) {
        set.dir = TestScratchDirectory("reference");
        // After a failure written stays 0, so the next call tries all the files again.
        if (WriteReferenceFiles(set.dir, &set.paths)) written = 1;
        set.host = ModelFileFromPath(set.paths.host);
        set.file2 = ModelFileFromPath(set.paths.file2);
        set.file3 = ModelFileFromPath(set.paths.file3);
    }
    return set;
}
