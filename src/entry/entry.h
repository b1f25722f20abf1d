// The library's internal entry: CheckRevision with the host module file
// given as an argument, and more of what it found handed back.
#pragma once

#include <stdint.h>

enum RevisionOutcome : uint32_t {
    kRevisionMeasured = 0,      // result 1
    kRevisionNotCompiled = 1,   // the step formula did not compile (or memory ran out)
    kRevisionTooLong = 2,       // the step formula is longer than 255 characters
    kRevisionUnconfined = 3,    // the step code could touch memory other than the files
    kRevisionNotRun = 4,        // the runner failed on a file: no checksum
    kRevisionFileUnreadable = 5,  // a file opened but could not be read whole: no checksum
};

struct RevisionReport {
    uint32_t a, b, c;       // the final A, B and C
    // Files measured: bit 0 the host module file, bit 1 file2, bit 2 file3 (a
    // file under 1024 bytes is measured but has no whole block to run).
    uint32_t filesMeasured;
    RevisionOutcome outcome;
};

// Stamp lines are at most 60 characters and the NUL.
constexpr uint32_t kStampCapacity = 61;

// CheckRevision measuring hostPath as the host module file; null looks up the
// executable of the calling process. report may be null; when it is not, it
// is filled on every path (on a refusal A, B and C are the seeds).
int CheckRevisionWithHost(const char* hostPath, const char* versionFile, const char* file2,
                          const char* file3, const char* formula, uint32_t* versionOut,
                          uint32_t* checksumOut, char* stampOut, RevisionReport* report);
