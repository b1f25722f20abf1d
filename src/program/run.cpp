// The block runner's checks and aiming. The tail jumps are aimed for one
// stepsPerBlock n at a time:
//   init image's jump -> stepEntries[n]  (the last n step copies)
//   step image's jump -> BlockStub       (count the block, start the next)
// Each displacement is the target minus the address just after the image,
// in the image's last four bytes. EnterHashProgram (runner.S) does the rest.
#include <string.h>

#include "platform/platform.h"
#include "program/hash_program.h"
#include "program/runner.h"

static_assert(offsetof(HashProgram, entry) == PROGRAM_ENTRY, "runner.S reads entry by offset");
static_assert(offsetof(RunParams, blockCount) == PARAMS_BLOCK_COUNT &&
                  offsetof(RunParams, strideD) == PARAMS_STRIDE_D &&
                  offsetof(RunParams, strideS) == PARAMS_STRIDE_S &&
                  offsetof(RunParams, varD) == PARAMS_VAR_D && offsetof(RunParams, varS) == PARAMS_VAR_S &&
                  offsetof(RunParams, varT) == PARAMS_VAR_T && offsetof(RunParams, varA) == PARAMS_VAR_A &&
                  offsetof(RunParams, varB) == PARAMS_VAR_B && offsetof(RunParams, varC) == PARAMS_VAR_C,
              "runner.S reads RunParams by offset");

static uint8_t** StepEntryTable(HashProgram* program) {
    return reinterpret_cast<uint8_t**>(reinterpret_cast<uint8_t*>(program) +
                                       offsetof(HashProgram, stepEntries));
}

struct TailTargets {
    uint32_t initDisplacement;
    uint32_t stepDisplacement;
};

static uint32_t ReadDisplacement(const uint8_t* imageEnd) {
    uint32_t value;
    memcpy(&value, imageEnd - 4, 4);  // little-endian, like the processor
    return value;
}

static void WriteDisplacement(uint8_t* imageEnd, uint32_t value) {
    memcpy(imageEnd - 4, &value, 4);
}

// Makes both images writable, writes the two displacements and makes both
// images executable again. Each switch removes one right as it grants the
// other, so no image is ever writable and executable at once. 0 when any
// switch fails: the images may then be left read-write (not executable).
static int WriteTailJumps(HashProgram* program, TailTargets targets) {
    uint8_t* initEnd = program->initImage + program->initImageSize;
    uint8_t* stepEnd = program->stepImage + program->stepImageSize;
    if (!MakePagesWritable(program->initImage, program->initImageSize)) {
        return 0;
    }
    if (!MakePagesWritable(program->stepImage, program->stepImageSize)) {
        MakePagesExecutable(program->initImage, program->initImageSize);
        return 0;
    }
    WriteDisplacement(initEnd, targets.initDisplacement);
    WriteDisplacement(stepEnd, targets.stepDisplacement);
    int initExecutable = MakePagesExecutable(program->initImage, program->initImageSize);
    int stepExecutable = MakePagesExecutable(program->stepImage, program->stepImageSize);
    return initExecutable && stepExecutable;
}

// Aims the tail jumps for n steps per block. On failure the old targets are
// written back, so that the jumps still agree with cachedStepsPerBlock; when
// even that fails the images may not be executable, and cachedStepsPerBlock
// is cleared to force a fresh aim (which makes them executable) before any
// later run enters them.
static int AimTailJumps(HashProgram* program, uint32_t n) {
    uint8_t* initEnd = program->initImage + program->initImageSize;
    uint8_t* stepEnd = program->stepImage + program->stepImageSize;
    uint8_t* blockStub = reinterpret_cast<uint8_t*>(&BlockStub);
    TailTargets old = {ReadDisplacement(initEnd), ReadDisplacement(stepEnd)};
    TailTargets aimed = {static_cast<uint32_t>(StepEntryTable(program)[n] - initEnd),
                         static_cast<uint32_t>(blockStub - stepEnd)};
    if (!WriteTailJumps(program, aimed)) {
        if (!WriteTailJumps(program, old)) {
            program->cachedStepsPerBlock = 0xFFFFFFFFu;
        }
        return 0;
    }
    program->cachedStepsPerBlock = n;
    program->entry = program->initImage;
    return 1;
}

int RunHashProgram(HashProgram* program, RunParams* params) {
    uint32_t n = params->stepsPerBlock;
    // The entry table has copies + 1 entries: a larger n is refused.
    if (n > program->copies) {
        return 0;
    }
    // The loop counts a block down only after running it, so 0 blocks would
    // run on forever past the data: run nothing, A, B and C stay.
    if (params->blockCount == 0) {
        return 1;
    }
    if (n != program->cachedStepsPerBlock && !AimTailJumps(program, n)) {
        return 0;
    }
    return EnterHashProgram(program, params);
}
