// The block runner's checks and aiming. The tail jumps are aimed for one
// stepsPerBlock n at a time:
//   init image's jump -> stepEntries[n]  (the last n step copies)
//   step image's jump -> BlockStub       (count the block, start the next)
// Each displacement is the target minus the address just after the image,
// in the image's last four bytes. EnterHashProgram (runner.S, or in the
// 64-bit builds runner_sysv64.S / runner_win64.S) does the rest.
//
// The 64-bit builds run the same 32-bit code. Its addresses stay below 4 GiB
// because of how S, D and T are made: RunParams holds them as 32-bit words,
// the runner loads them with 32-bit moves (which clear the upper halves), the
// step code changes them only with 32-bit additions (add esi, 4; inc esi),
// and BlockStub adds the strides with 32-bit additions too. Each of these
// wraps modulo 2^32 exactly as in the 32-bit build and leaves the upper half
// 0, so [esi], [edi] and [ebp+0] read at a zero-extended 32-bit address in
// every block: a parameter block cannot name anything higher. What it names
// must still be mapped there, which is why the file pieces the code reads
// (read buffers on Linux, views on Windows) are placed below 4 GiB. The one
// difference: an index form such as [esi+ecx] adds two 64-bit registers, so
// its sum can reach 2^32 and beyond instead of wrapping, a 33-bit address.
// CheckRevision refuses indexed reads (IsConfinedToView).
//
// The images themselves must lie below 4 GiB, and the init image's tail jump
// must reach the step image with its 32-bit displacement: the runner refuses
// a program whose images do not (AllocateCodePages places them so).
#include <string.h>

#include "engine/portable_step.h"
#include "platform/platform.h"
#include "program/hash_program.h"
#include "program/runner.h"
#include "program/stub_jump.h"

static_assert(offsetof(HashProgram, entry) == PROGRAM_ENTRY, "runner.S reads entry by offset");
static_assert(offsetof(RunParams, blockCount) == PARAMS_BLOCK_COUNT &&
                  offsetof(RunParams, strideD) == PARAMS_STRIDE_D &&
                  offsetof(RunParams, strideS) == PARAMS_STRIDE_S &&
                  offsetof(RunParams, varD) == PARAMS_VAR_D && offsetof(RunParams, varS) == PARAMS_VAR_S &&
                  offsetof(RunParams, varT) == PARAMS_VAR_T && offsetof(RunParams, varA) == PARAMS_VAR_A &&
                  offsetof(RunParams, varB) == PARAMS_VAR_B && offsetof(RunParams, varC) == PARAMS_VAR_C,
              "runner.S reads RunParams by offset");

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
    // The step image's pages, with the stub jump behind it in the 64-bit builds.
    uint32_t stepPagesSize = program->stepImageSize + kStubJumpSize;
    if (!MakePagesWritable(program->initImage, program->initImageSize)) {
        return 0;
    }
    if (!MakePagesWritable(program->stepImage, stepPagesSize)) {
        MakePagesExecutable(program->initImage, program->initImageSize);
        return 0;
    }
    WriteDisplacement(initEnd, targets.initDisplacement);
    WriteDisplacement(stepEnd, targets.stepDisplacement);
    int initExecutable = MakePagesExecutable(program->initImage, program->initImageSize);
    int stepExecutable = MakePagesExecutable(program->stepImage, stepPagesSize);
    return initExecutable && stepExecutable;
}

// 1 when [address, address + size) ends at or below 4 GiB; always in the
// 32-bit builds.
static int EndsBelow4GiB(const uint8_t* address, uint32_t size) {
    return uint64_t(reinterpret_cast<uintptr_t>(address)) + size <= (uint64_t(1) << 32);
}

// 1 when a 32-bit relative jump ending at `from` reaches `to`. In the 32-bit
// builds every target is in reach (the instruction pointer wraps at 4 GiB);
// in the 64-bit builds the distance must fit a signed 32-bit displacement.
static int JumpReaches(const uint8_t* from, const uint8_t* to) {
    if (!kWideAddresses) return 1;
    int64_t distance = int64_t(reinterpret_cast<uintptr_t>(to)) - int64_t(reinterpret_cast<uintptr_t>(from));
    return distance >= INT32_MIN && distance <= INT32_MAX;
}

// The images lie below 4 GiB, and the init image's tail jump reaches every
// entry of the step image, the first and the last included.
static int ImagesWithinReach(const HashProgram* program) {
    const uint8_t* initEnd = program->initImage + program->initImageSize;
    const uint8_t* stepEnd = program->stepImage + program->stepImageSize;
    return EndsBelow4GiB(program->initImage, program->initImageSize) &&
           EndsBelow4GiB(program->stepImage, program->stepImageSize + kStubJumpSize) &&
           JumpReaches(initEnd, program->stepImage) && JumpReaches(initEnd, stepEnd);
}

// The displacements that aim the init image's tail jump at stepEntry and
// the step image's at BlockStub.
static TailTargets TargetsOf(uint8_t* initImage, uint32_t initImageSize, uint8_t* stepImage,
                             uint32_t stepImageSize, const uint8_t* stepEntry) {
    uint8_t* initEnd = initImage + initImageSize;
    uint8_t* stepEnd = stepImage + stepImageSize;
    return TailTargets{static_cast<uint32_t>(stepEntry - initEnd),
                       static_cast<uint32_t>(StepTailTargetOf(stepImage, stepImageSize) - stepEnd)};
}

// The displacements that aim the tail jumps for n steps per block.
static TailTargets TargetsFor(HashProgram* program, uint32_t n) {
    return TargetsOf(program->initImage, program->initImageSize, program->stepImage, program->stepImageSize,
                     StepEntryTable(program)[n]);
}

// Aims the tail jumps for n steps per block. On failure the old targets are
// written back, so that the jumps still agree with cachedStepsPerBlock; when
// even that fails the images may not be executable, and cachedStepsPerBlock
// is cleared to force a fresh aim (which makes them executable) before any
// later run enters them.
static int AimTailJumps(HashProgram* program, uint32_t n) {
    if (n == program->cachedStepsPerBlock) return 1;
    // A shared program's images serve other programs at the same time: they
    // are never written again.
    if (program->sharedImage != nullptr) return 0;
    uint8_t* initEnd = program->initImage + program->initImageSize;
    uint8_t* stepEnd = program->stepImage + program->stepImageSize;
    TailTargets old = {ReadDisplacement(initEnd), ReadDisplacement(stepEnd)};
    if (!WriteTailJumps(program, TargetsFor(program, n))) {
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
    // Addresses are the process's own, as the generated code takes them.
    if (program->portableStep != nullptr) {
        return RunPortableStep(program->portableStep, params, 0);
    }
    // Images placed too high for the 32-bit code and its jumps (64-bit builds).
    if (!ImagesWithinReach(program)) {
        return 0;
    }
    // The loop counts a block down only after running it, so 0 blocks would
    // run on forever past the data: run nothing, A, B and C stay.
    if (params->blockCount == 0) {
        return 1;
    }
    if (!AimTailJumps(program, n)) {
        return 0;
    }
    return EnterHashProgram(program, params);
}

int AimHashProgram(HashProgram* program, uint32_t n) {
    if (n > program->copies) {
        return 0;
    }
    // The portable engine has no tail jumps: every n up to the copies runs.
    if (program->portableStep != nullptr) {
        return 1;
    }
    if (!ImagesWithinReach(program)) {
        return 0;
    }
    return AimTailJumps(program, n);
}

void AimWritableTailJumps(uint8_t* initImage, uint32_t initImageSize, uint8_t* stepImage, uint32_t stepImageSize,
                          const uint8_t* stepEntry) {
    TailTargets aimed = TargetsOf(initImage, initImageSize, stepImage, stepImageSize, stepEntry);
    WriteDisplacement(initImage + initImageSize, aimed.initDisplacement);
    WriteDisplacement(stepImage + stepImageSize, aimed.stepDisplacement);
}

void AimWritableHashProgram(HashProgram* program, uint32_t n) {
    if (n > program->copies || !ImagesWithinReach(program)) return;
    AimWritableTailJumps(program->initImage, program->initImageSize, program->stepImage, program->stepImageSize,
                         StepEntryTable(program)[n]);
    program->cachedStepsPerBlock = n;
    program->entry = program->initImage;
}

int RunHashProgramOver(HashProgram* program, RunParams* params, const uint8_t* data) {
    params->varS = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
    if (program->portableStep == nullptr) {
        // Measuring never aims: other threads may be running the program.
        if (params->stepsPerBlock != program->cachedStepsPerBlock) return 0;
        return RunHashProgram(program, params);
    }
    if (params->stepsPerBlock > program->copies) return 0;
    // S counts from the data's first byte, which the engine finds at data.
    RunParams relative = *params;
    relative.varS = 0;
    RunPortableStep(program->portableStep, &relative, reinterpret_cast<uintptr_t>(data));
    params->varA = relative.varA;
    params->varB = relative.varB;
    params->varC = relative.varC;
    return 1;
}

int ReadsInPlace(const HashProgram* program, const uint8_t* data, uint64_t size) {
    if (program->portableStep != nullptr || !kWideAddresses) return 1;
    uint64_t start = uint64_t(reinterpret_cast<uintptr_t>(data));
    return start <= (uint64_t(1) << 32) && size <= (uint64_t(1) << 32) - start;
}
