// The second half of a revision check: which step formulas may run over the
// files, and the measuring of the files.
#pragma once

#include <stdint.h>

#include "entry/entry.h"
#include "platform/platform.h"
#include "program/hash_program.h"
#include "engine/run_params.h"

// 1 when the step code can touch no memory but the file's view: it names
// neither D nor T (stepFormula is looked at upper-cased) and its records only
// read through S, without an index (stepReach: bits of kReach*). D and T are 0
// during a revision check and the view is read-only, so any other access
// would crash the host or read memory that is not the file's. In the 64-bit
// builds an index form would also differ from the 32-bit build: [esi+ecx]
// adds two 64-bit registers there, a 33-bit sum where the 32-bit processor
// wraps modulo 2^32 (run.cpp); refusing it keeps the checksums identical.
int IsConfinedToView(const char* stepFormula, uint32_t stepReach);
// Where stepFormula first names D or T (in either case), the pointers that are
// 0 while files are measured; -1 when it names neither.
int32_t FirstPointerLetter(const char* stepFormula);

// What became of one file. A null path, and a file that is missing, cannot be
// opened, is empty or not a regular file, or is of 4 GiB or more, is skipped:
// A, B and C pass on unchanged. One that opened but could not be read whole
// gives no checksum at all, since one over part of its data would be wrong.
enum FileOutcome : uint32_t {
    kFileSkipped = 0,
    kFileMeasured = 1,  // also a file under one block: it has nothing to run
    kFileUnreadable = 2,
    kFileNotRun = 3,    // the runner failed
    kFileNoMemory = 4,  // no buffer to copy memory through for the code
};

// Why a file was skipped, as revcheck_result gives it: reason is one of
// REVCHECK_SKIP_* (REVCHECK_NOT_SKIPPED when it was not), systemError the
// system's error number behind REVCHECK_SKIP_UNREADABLE.
struct FileSkip {
    uint32_t reason;
    uint32_t systemError;
};

// The skip that a failure of OpenFileView names; kViewOpened and
// kViewUnreadable skip nothing.
FileSkip SkipOfView(ViewFailure failure);

// Files and spans of 4 GiB or more are skipped, in every build.
constexpr uint64_t kMeasurableLimit = uint64_t(1) << 32;

// As a path: the executable file of this process itself, opened as it runs
// (OpenHostModuleView), whatever its path is or has become.
extern const char kOwnExecutable[];

// Runs program over the whole 1024-byte blocks of the file at path (in
// encoding: CheckRevision's ANSI, the service API's UTF-8), carrying A, B and
// C in params. 1 when the file was measured or skipped, 0 when it was
// unreadable or the runner failed; *outcome says which, and *skip why a
// skipped file was skipped.
int MeasureFile(HashProgram* program, const char* path, PathEncoding encoding, RunParams* params,
                FileOutcome* outcome, FileSkip* skip);

// A parameter block for a revision check: all zero but its size, the steps
// per block and the seeds.
void PrepareRunParams(const RevisionFormula* formula, RunParams* params);

// Measures paths[0], paths[1] and paths[2] in turn, A, B and C carrying over
// from file to file in params; bit i of *filesMeasured is set for each file
// measured, and skipped[i] says why file i was skipped (a file not reached
// is not skipped). kRevisionMeasured, or the outcome that ended the
// measuring (kRevisionFileUnreadable or kRevisionNotRun: the checksum is
// then incomplete and must not be reported).
RevisionOutcome MeasureFiles(HashProgram* program, const char* const paths[3], PathEncoding encoding,
                             RunParams* params, uint32_t* filesMeasured, FileSkip skipped[3]);

// One file's bytes in memory, measured as a file holding them: null data is
// skipped as a null path is, size 0 as an empty file, and a size of 4 GiB or
// more as a file of that size.
struct ByteSpan {
    const uint8_t* data;
    uint64_t size;
};

// MeasureFile over the bytes of span: where the code can read them in place
// (ReadsInPlace) in one run, else copied piece by piece through a copy
// buffer. Reads nothing but the span; no system call once copy buffers
// exist (and none at all for bytes read in place).
int MeasureSpan(HashProgram* program, ByteSpan span, RunParams* params, FileOutcome* outcome, FileSkip* skip);

// MeasureFiles over three spans: kRevisionMeasured, kRevisionNoMemory (no
// copy buffer) or kRevisionNotRun.
RevisionOutcome MeasureSpans(HashProgram* program, const ByteSpan spans[3], RunParams* params,
                             uint32_t* filesMeasured, FileSkip skipped[3]);
