// One call of CheckRevisionWithHost with everything it hands back, and the
// comparison of a call with the checksum model, for the hostile-input,
// fault-injection and soak tests.
#pragma once

#include <stdint.h>
#include <string>

#include "entry/entry.h"
#include "revcheck.h"
#include "support/checksum_model.h"
#include "support/reference_files.h"

struct RevisionCall {
    int result;
    uint32_t version;
    uint32_t checksum;
    std::string stamp;
    RevisionReport report;
};

RevisionCall CallCheckRevision(const std::string& host, const std::string& versionFile, const std::string& file2,
                               const std::string& file3, const char* formula);

// The reference version number and stamp line of one.dll.
constexpr uint32_t kReferenceVersion = 0x02000B2C;
extern const char kReferenceStamp[];

// Empty when call gives what the model of the same formula and files gives
// (result, checksum, A, B, C and outcome); else what differs.
std::string CompareWithModel(const RevisionCall& call, const ModelResult& model);

// The reference files of one test program, written once into its scratch
// directory, and their bytes as the model sees them.
struct ReferenceSet {
    ReferencePaths paths;
    std::string dir;
    ModelFile host, file2, file3;
};
const ReferenceSet& References();

// 1 when the reference files were written.
inline int ReferencesWritten() { return References().host.present && References().host.bytes.size() == 2048; }

// The sample formula of the service tests, and its checksum over the
// reference host, file2 and file3.
extern const char kSampleFormula[];
constexpr uint32_t kSampleChecksum = 0x44202C3E;

// Where most service tests start: the reference files written and the
// sample formula compiled through the service API. 1 with *formula, which
// the caller frees; 0 when either failed.
int CompileSampleOverReferences(revcheck_formula** formula);
