#include "entry/measure.h"

#include <string.h>

#include "compiler/compiler.h"
#include "platform/platform.h"
#include "revcheck.h"

int32_t FirstPointerLetter(const char* stepFormula) {
    for (const char* at = stepFormula; *at != '\0'; at++) {
        char upper = (*at >= 'a' && *at <= 'z') ? static_cast<char>(*at - 0x20) : *at;
        if (upper == 'D' || upper == 'T') return int32_t(at - stepFormula);
    }
    return -1;
}

int IsConfinedToView(const char* stepFormula, uint32_t stepReach) {
    if (FirstPointerLetter(stepFormula) >= 0) return 0;
    return (stepReach & (kReachReadsOther | kReachIndexed | kReachStores)) == 0;
}

// The block count: one block for every whole 1024 bytes of the file (256
// steps of at most four bytes read through S).
constexpr uint32_t kBlockShift = 10;

const char kOwnExecutable[] = "(the executable of this process)";

// Where one file's bytes come from, a piece at a time: fetch makes *data
// point at the length bytes from offset (pieces are asked for front to back,
// at most pieceSize bytes each); 0 when they cannot be had.
struct PieceSource {
    int (*fetch)(void* context, uint64_t offset, uint32_t length, const uint8_t** data);
    void* context;
    uint32_t pieceSize;
};

static uint32_t BlockBytes(const HashProgram* program, const RunParams* params) {
    return program->stepAdvanceS * params->stepsPerBlock;
}

// How far the whole blocks of a file of size bytes read. Two- and one-byte
// reads cover only the first half or quarter of each 1024 bytes' worth:
// nothing after that is read, ahead or not.
static uint64_t BytesRead(const HashProgram* program, const RunParams* params, uint64_t size) {
    return (size >> kBlockShift) * BlockBytes(program, params);
}

// Runs the blocks of a file of size bytes over pieces fetched one after
// another. A block covers stepsPerBlock times the bytes one step reads (1024,
// or 512 or 256 for two- or one-byte reads), so a piece holds a whole number
// of blocks and the next piece starts where S stopped: running the blocks
// piece by piece gives what one run over the whole file would. Code that
// reads nothing through S needs no data at all.
static int RunOverPieces(HashProgram* program, RunParams* params, uint64_t size, const PieceSource* source,
                         FileOutcome* outcome) {
    uint32_t blocksLeft = uint32_t(size >> kBlockShift);
    uint32_t blockBytes = BlockBytes(program, params);
    uint32_t blocksPerPiece = blockBytes == 0 ? blocksLeft : source->pieceSize / blockBytes;
    uint64_t offset = 0;
    // The runner runs a first block before it counts, so a count of 0 would
    // run past the data: a file under one block is not run at all.
    while (blocksLeft != 0) {
        uint32_t blocks = blocksLeft < blocksPerPiece ? blocksLeft : blocksPerPiece;
        uint32_t pieceBytes = blocks * blockBytes;
        const uint8_t* data = nullptr;
        if (pieceBytes != 0 && !source->fetch(source->context, offset, pieceBytes, &data)) {
            *outcome = kFileUnreadable;
            return 0;
        }
        params->blockCount = blocks;
        if (!RunHashProgramOver(program, params, data)) {
            *outcome = kFileNotRun;
            return 0;
        }
        offset += pieceBytes;
        blocksLeft -= blocks;
    }
    *outcome = kFileMeasured;
    return 1;
}

FileSkip SkipOfView(ViewFailure failure) {
    switch (failure.kind) {
        case kViewMissing: return FileSkip{REVCHECK_SKIP_MISSING, 0};
        case kViewNotOpened: return FileSkip{REVCHECK_SKIP_UNREADABLE, failure.systemError};
        case kViewEmpty: return FileSkip{REVCHECK_SKIP_EMPTY, 0};
        case kViewTooLarge: return FileSkip{REVCHECK_SKIP_TOO_LARGE, 0};
        case kViewNotRegular: return FileSkip{REVCHECK_SKIP_NOT_REGULAR, 0};
        case kViewOpened:
        case kViewUnreadable: break;
    }
    return FileSkip{REVCHECK_NOT_SKIPPED, 0};
}

static int FetchFilePiece(void* context, uint64_t offset, uint32_t length, const uint8_t** data) {
    FileView* view = static_cast<FileView*>(context);
    if (!ReadFilePiece(view, offset, length)) return 0;
    *data = view->data;
    return 1;
}

int MeasureFile(HashProgram* program, const char* path, PathEncoding encoding, RunParams* params,
                FileOutcome* outcome, FileSkip* skip) {
    *outcome = kFileSkipped;
    *skip = FileSkip{REVCHECK_SKIP_NO_PATH, 0};
    if (path == nullptr) return 1;
    FileView view;
    ViewFailure failure;
    int opened = path == kOwnExecutable ? OpenHostModuleView(&view, &failure)
                                        : OpenFileView(path, &view, &failure, encoding);
    *skip = SkipOfView(failure);
    if (!opened) {
        int unreadable = failure.kind == kViewUnreadable;
        *outcome = unreadable ? kFileUnreadable : kFileSkipped;
        return !unreadable;
    }
    view.readEnd = BytesRead(program, params, view.size);
    PieceSource source = {FetchFilePiece, &view, kFilePieceSize};
    int measured = RunOverPieces(program, params, view.size, &source, outcome);
    CloseFileView(&view);
    return measured;
}

// Bytes in memory that the code reads where they lie: the whole span is one
// piece.
static int FetchInPlace(void* context, uint64_t offset, uint32_t, const uint8_t** data) {
    *data = static_cast<const ByteSpan*>(context)->data + offset;
    return 1;
}

// Bytes that the code cannot address (above 4 GiB in the 64-bit builds),
// copied piece by piece into a buffer below 4 GiB.
struct CopiedSpan {
    const uint8_t* data;
    uint8_t* buffer;
};

static int FetchCopy(void* context, uint64_t offset, uint32_t length, const uint8_t** data) {
    CopiedSpan* copied = static_cast<CopiedSpan*>(context);
    memcpy(copied->buffer, copied->data + offset, length);
    *data = copied->buffer;
    return 1;
}

// Why a span is skipped: REVCHECK_NOT_SKIPPED when it is measured.
static uint32_t SkipOfSpan(ByteSpan span) {
    if (span.data == nullptr) return REVCHECK_SKIP_NO_PATH;
    if (span.size == 0) return REVCHECK_SKIP_EMPTY;
    if (span.size >= kMeasurableLimit) return REVCHECK_SKIP_TOO_LARGE;
    return REVCHECK_NOT_SKIPPED;
}

int MeasureSpan(HashProgram* program, ByteSpan span, RunParams* params, FileOutcome* outcome, FileSkip* skip) {
    *outcome = kFileSkipped;
    *skip = FileSkip{SkipOfSpan(span), 0};
    if (skip->reason != REVCHECK_NOT_SKIPPED) return 1;
    if (ReadsInPlace(program, span.data, span.size)) {
        // One piece of all the blocks (fewer than 2^22 of them).
        PieceSource source = {FetchInPlace, &span, UINT32_MAX};
        return RunOverPieces(program, params, span.size, &source, outcome);
    }
    CopiedSpan copied = {span.data, TakeCopyBuffer()};
    if (copied.buffer == nullptr) {
        *outcome = kFileNoMemory;
        return 0;
    }
    PieceSource source = {FetchCopy, &copied, kCopyBufferSize};
    int measured = RunOverPieces(program, params, span.size, &source, outcome);
    GiveBackCopyBuffer(copied.buffer);
    return measured;
}

void PrepareRunParams(const RevisionFormula* formula, RunParams* params) {
    memset(params, 0, sizeof *params);
    params->paramsSize = sizeof *params;
    params->stepsPerBlock = kStepsPerBlock;
    params->varA = formula->seedA;
    params->varB = formula->seedB;
    params->varC = formula->seedC;
}

// What ends a measurement of three files, when one of them ends it.
static RevisionOutcome OutcomeOfFailure(FileOutcome file) {
    switch (file) {
        case kFileUnreadable: return kRevisionFileUnreadable;
        case kFileNoMemory: return kRevisionNoMemory;
        default: return kRevisionNotRun;
    }
}

static void ClearSkips(FileSkip skipped[3]) {
    for (uint32_t i = 0; i < 3; i++) skipped[i] = FileSkip{REVCHECK_NOT_SKIPPED, 0};
}

RevisionOutcome MeasureFiles(HashProgram* program, const char* const paths[3], PathEncoding encoding,
                             RunParams* params, uint32_t* filesMeasured, FileSkip skipped[3]) {
    *filesMeasured = 0;
    ClearSkips(skipped);
    for (uint32_t i = 0; i < 3; i++) {
        FileOutcome file = kFileSkipped;
        if (!MeasureFile(program, paths[i], encoding, params, &file, &skipped[i])) return OutcomeOfFailure(file);
        if (file == kFileMeasured) *filesMeasured |= 1u << i;
    }
    return kRevisionMeasured;
}

RevisionOutcome MeasureSpans(HashProgram* program, const ByteSpan spans[3], RunParams* params,
                             uint32_t* filesMeasured, FileSkip skipped[3]) {
    *filesMeasured = 0;
    ClearSkips(skipped);
    for (uint32_t i = 0; i < 3; i++) {
        FileOutcome file = kFileSkipped;
        if (!MeasureSpan(program, spans[i], params, &file, &skipped[i])) return OutcomeOfFailure(file);
        if (file == kFileMeasured) *filesMeasured |= 1u << i;
    }
    return kRevisionMeasured;
}
