// A model of what CheckRevision computes, for the end-to-end tests of
// hostile inputs: the library's own seed split and compiled records, run by
// the record interpreter over each file's bytes. It checks the encoder, the
// runner and the measuring against an independent execution, and it knows
// which formulas CheckRevision refuses and why.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

#include "entry/entry.h"

struct ModelResult {
    int result;              // what CheckRevision returns
    uint32_t checksum;       // 0 when refused
    uint32_t a, b, c;        // the final A, B, C (the seeds when refused)
    RevisionOutcome outcome;
    std::string problem;     // set when the model itself found a fault (an access outside a file)
};

// One measured file as the model sees it: present (and mappable) with its
// bytes, or skipped.
struct ModelFile {
    int present;
    std::vector<uint8_t> bytes;
};

// Reads a whole regular file; a file that is missing, not regular or empty
// comes back as not present, as the measuring skips it.
ModelFile ModelFileFromPath(const std::string& path);

// The model of CheckRevisionWithHost for formula over host, file2 and file3.
void ModelCheckRevision(const char* formula, const ModelFile& host, const ModelFile& file2,
                        const ModelFile& file3, ModelResult* out);
