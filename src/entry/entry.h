// The library's internal entry: CheckRevision with the host module file
// given as an argument, and more of what it found handed back; and the steps
// that CheckRevision and the service API share.
#pragma once

#include <stdint.h>

#include "compiler/compiler.h"
#include "program/hash_program.h"

enum RevisionOutcome : uint32_t {
    kRevisionMeasured = 0,        // result 1
    kRevisionNotCompiled = 1,     // the step formula did not compile
    kRevisionTooLong = 2,         // the step formula is longer than 255 characters
    kRevisionUnconfined = 3,      // the step code could touch memory other than the files
    kRevisionNotRun = 4,          // the runner refused the program (images out of their jumps' reach)
    kRevisionNoMemory = 5,        // memory ran out: for the program while it was built, or for a
                                  // copy buffer while memory above 4 GiB was measured
    kRevisionFileUnreadable = 6,  // a file opened but could not be read whole
};

struct RevisionReport {
    uint32_t a, b, c;       // the final A, B and C
    // Files measured: bit 0 the host module file, bit 1 file2, bit 2 file3 (a
    // file under 1024 bytes is measured but has no whole block to run).
    uint32_t filesMeasured;
    RevisionOutcome outcome;
};

// The service API's status (REVCHECK_*) of an outcome.
int RevisionStatus(RevisionOutcome outcome);

// Stamp lines are at most 60 characters and the NUL.
constexpr uint32_t kStampCapacity = 61;

constexpr uint32_t kStepsPerBlock = 256;  // one step per 32-bit word of a 1024-byte block

// CheckRevision measuring hostPath as the host module file; null looks up the
// executable of the calling process. report may be null; when it is not, it
// is filled on every path (on a refusal A, B and C are the seeds).
int CheckRevisionWithHost(const char* hostPath, const char* versionFile, const char* file2,
                          const char* file3, const char* formula, uint32_t* versionOut,
                          uint32_t* checksumOut, char* stampOut, RevisionReport* report);

// A whole formula text made ready to measure with: its seeds and the built
// program of its step formula, confined to the files' data.
struct RevisionFormula {
    uint32_t seedA, seedB, seedC;
    HashProgram* program;
};

// Splits formula (null or empty: seeds 0, the default step formula), builds
// the step's program in compilation and checks that it is confined to the
// data. The step's images come from the step-image cache, aimed for
// kStepsPerBlock once and never written again, so that runs of the program
// write nothing and any number of threads may share it; with
// aim set, a program that could not run so (AimHashProgram) is refused here
// rather than at its first run. kRevisionMeasured with out->program built;
// any other outcome with out->program null, out's seeds set as far as they
// were parsed and compilation->failure saying why.
RevisionOutcome PrepareRevisionFormula(const char* formula, Compilation* compilation, int aim,
                                       RevisionFormula* out);
