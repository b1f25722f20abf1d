#include "entry/measure.h"

#include <string.h>

#include "compiler/compiler.h"
#include "platform/platform.h"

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

// Runs the blocks of the file over pieces read one after another. A block
// covers stepsPerBlock times the bytes one step reads (1024, or 512 or 256
// for two- or one-byte reads), so a piece holds a whole number of blocks and
// the next piece starts where S stopped: running the blocks piece by piece
// gives what one run over the whole file would. Code that reads nothing
// through S needs no data at all.
static int RunOverPieces(HashProgram* program, FileView* view, RunParams* params, FileOutcome* outcome) {
    uint32_t blocksLeft = uint32_t(view->size >> kBlockShift);
    uint32_t blockBytes = program->stepAdvanceS * params->stepsPerBlock;
    uint32_t blocksPerPiece = blockBytes == 0 ? blocksLeft : kFilePieceSize / blockBytes;
    // Two- and one-byte reads cover only the first half or quarter of the
    // file: nothing after that is read, ahead or not.
    view->readEnd = uint64_t(blocksLeft) * blockBytes;
    uint64_t offset = 0;
    // The runner runs a first block before it counts, so a count of 0 would
    // run past the data: a file under one block is not run at all.
    while (blocksLeft != 0) {
        uint32_t blocks = blocksLeft < blocksPerPiece ? blocksLeft : blocksPerPiece;
        uint32_t pieceBytes = blocks * blockBytes;
        const uint8_t* data = nullptr;
        if (pieceBytes != 0) {
            if (!ReadFilePiece(view, offset, pieceBytes)) {
                *outcome = kFileUnreadable;
                return 0;
            }
            data = view->data;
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

int MeasureFile(HashProgram* program, const char* path, RunParams* params, FileOutcome* outcome) {
    *outcome = kFileSkipped;
    if (path == nullptr) return 1;
    FileView view;
    int unreadable = 0;
    int opened = path == kOwnExecutable ? OpenHostModuleView(&view, &unreadable)
                                        : OpenFileView(path, &view, &unreadable);
    if (!opened) {
        *outcome = unreadable ? kFileUnreadable : kFileSkipped;
        return !unreadable;
    }
    int measured = RunOverPieces(program, &view, params, outcome);
    CloseFileView(&view);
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

RevisionOutcome MeasureFiles(HashProgram* program, const char* const paths[3], RunParams* params,
                             uint32_t* filesMeasured) {
    *filesMeasured = 0;
    for (uint32_t i = 0; i < 3; i++) {
        FileOutcome file = kFileSkipped;
        if (!MeasureFile(program, paths[i], params, &file)) {
            return file == kFileUnreadable ? kRevisionFileUnreadable : kRevisionNotRun;
        }
        if (file == kFileMeasured) *filesMeasured |= 1u << i;
    }
    return kRevisionMeasured;
}
