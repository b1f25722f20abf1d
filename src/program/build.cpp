// The hash program builder: compiles the init formula and a step formula,
// lays their code out in two images, fills the entry table and keeps the
// program in the caller's registry, if it has one, until it is released.
//
// For "4 B=B+S C=C^B" with 256 copies:
//   init image  C7 C0 00 00 00 00 | E9 xx xx xx xx           6 + 5 = 11 bytes
//   step image  [8B 06 81 C6 04 00 00 00 03 D0 33 DA] x 256 | E9 xx xx xx xx
//               256 x 12 + 5 = 3077 bytes
//   stepEntries[k] = stepImage + (256 - k) x 12: entering there runs the
//   last k copies; stepEntries[0] is the tail jump itself.
// The builder aims the tail jumps for a block of all the copies before the
// images become executable (the init image's at stepEntries[copies], the step
// image's at BlockStub); the runner aims them again for any other count.
// In the 64-bit builds the step image's allocation also holds the stub jump
// to BlockStub behind the tail jump (stub_jump.h).
#include "program/hash_program.h"

#include <string.h>

#include "compiler/compiler.h"
#include "engine/engine_choice.h"
#include "engine/portable_step.h"
#include "platform/platform.h"
#include "program/stub_jump.h"

// In the 32-bit builds the record is eighteen words and the entry table; the
// 64-bit builds keep the field order with 8-byte pointers.
static_assert(kWideAddresses || (offsetof(HashProgram, stepImage) == 64 &&
                                 offsetof(HashProgram, stepEntries) == 72),
              "HashProgram is eighteen words and the entry table");
static_assert(kWideAddresses || (offsetof(HashProgram, copies) == 24 && offsetof(HashProgram, stepReach) == 28 &&
                                 offsetof(HashProgram, registry) == 32 && offsetof(HashProgram, stepAdvanceS) == 36 &&
                                 offsetof(HashProgram, portableStep) == 40),
              "copies, stepReach, registry, stepAdvanceS and portableStep take the first five reserved words");

static const char kInitFormula[] = "W=0 ";

// The record and its entry table of copies + 1 addresses: 76 + 4 x copies
// bytes in the 32-bit builds.
static uint32_t ProgramRecordSize(uint32_t copies) {
    return static_cast<uint32_t>(offsetof(HashProgram, stepEntries) + sizeof(uint8_t*) * (copies + 1));
}

// Copies text into a zero-filled working copy and upper-cases a..z only
// (bytes of 0x80 and above stay as they are). 0 when the text does not fit
// in 255 characters and the NUL.
static int MakeWorkingCopy(const char* text, char copy[kStepFormulaCapacity]) {
    memset(copy, 0, kStepFormulaCapacity);
    size_t length = strnlen(text, kStepFormulaCapacity);
    if (length >= kStepFormulaCapacity) {
        return 0;
    }
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        copy[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
    }
    return 1;
}

// Allocates an image of code size + tail size bytes, and `behind` bytes more
// for the stub jump, and fills it with the code of the last compilation
// `repeat` times, back to back, then the tail jump behind the last copy.
static int AllocateImage(const Compilation* c, uint32_t repeat, uint32_t behind, uint8_t** imageOut,
                         uint32_t* sizeOut) {
    uint32_t size = repeat * c->codeSize + c->tailSize;
    uint8_t* image = static_cast<uint8_t*>(AllocateCodePages(size + behind));
    if (image == nullptr) {
        return 0;
    }
    uint8_t* out = image;
    for (uint32_t i = 0; i < repeat; i++) {
        memcpy(out, c->codeScratchBuffer, c->codeSize);
        out += c->codeSize;
    }
    memcpy(out, c->tailScratchBuffer, c->tailSize);
    *imageOut = image;
    *sizeOut = size;
    return 1;
}

// Marks a failure that was the memory's, not the formula's.
static int FailForMemory(Compilation* compilation, HashProgram* program) {
    FreeHashProgram(program);
    compilation->failure.outOfMemory = 1;
    FailAt(&compilation->failure, -1, "no memory for the program");
    return 0;
}

// The engine the flags ask for; 0 when they ask for the generated code on a
// host that cannot run it.
static int EngineOfBuild(uint32_t flags, EngineKind* out) {
    if (flags & kBuildPortable) *out = kEnginePortable;
    else if (flags & kBuildJit) *out = kEngineJit;
    else *out = ChosenEngine();
    return *out != kEngineJit || kHostRunsGeneratedCode;
}

// Gives the program to the portable engine: the step is compiled again for
// its final records, and any images are released (the engine clears W at
// every block itself, so the init image is not needed either).
static int UsePortableEngine(Compilation* c, HashProgram* program, const char* stepCopy) {
    ReleaseCodePages(program->initImage, program->initImageSize);
    ReleaseCodePages(program->stepImage, program->stepImageSize + kStubJumpSize);
    program->initImage = nullptr;
    program->initImageSize = 0;
    program->stepImage = nullptr;
    program->stepImageSize = 0;
    if (!CompilePortableStep(c, stepCopy, &program->portableStep)) return 0;
    program->stepReach = c->reach;
    program->stepAdvanceS = c->advanceS;
    return 1;
}

static int RegisterProgram(ProgramRegistry* registry, HashProgram* program, HashProgram** programOut) {
    if (registry != nullptr) {
        program->registry = registry;
        program->nextProgram = registry->newest;
        registry->newest = program;
    }
    *programOut = program;
    return 1;
}

int BuildHashProgram(Compilation* compilation, ProgramRegistry* registry, const char* stepText,
                     uint32_t copies, uint32_t flags, HashProgram** programOut) {
    Compilation* c = compilation;
    memset(&c->failure, 0, sizeof c->failure);
    c->failure.position = -1;
    if (stepText == nullptr || stepText[0] == 0 || copies == 0 || copies > kMaxCopies ||
        programOut == nullptr) {
        return FailAt(&c->failure, -1, "no step formula, or no room for its copies");
    }
    EngineKind engine;
    if (!EngineOfBuild(flags, &engine)) {
        return FailAt(&c->failure, -1, "this computer cannot run the generated x86 code");
    }
    char initCopy[kStepFormulaCapacity];
    char stepCopy[kStepFormulaCapacity];
    MakeWorkingCopy(kInitFormula, initCopy);
    if (!MakeWorkingCopy(stepText, stepCopy)) {
        return FailAt(&c->failure, -1, "the step formula is longer than %u characters",
                      kStepFormulaCapacity - 1);
    }

    HashProgram* program = static_cast<HashProgram*>(AllocatePages(ProgramRecordSize(copies)));
    if (program == nullptr) {
        return FailForMemory(c, nullptr);
    }
    program->flags = flags;
    program->cachedStepsPerBlock = 0xFFFFFFFFu;
    program->copies = copies;

    if (engine == kEnginePortable) {
        if (!UsePortableEngine(c, program, stepCopy)) {
            FreeHashProgram(program);
            return 0;
        }
        return RegisterProgram(registry, program, programOut);
    }

    // The init image: the init code once and the tail jump.
    if (!CompileFormula(c, initCopy)) {
        FreeHashProgram(program);
        return 0;
    }
    if (!AllocateImage(c, 1, 0, &program->initImage, &program->initImageSize)) {
        return FailForMemory(c, program);
    }

    // The step image: copies of the step code and the tail jump. A step code
    // of 0 bytes (e.g. "A=A|0") leaves just the tail jump.
    if (!CompileFormula(c, stepCopy)) {
        FreeHashProgram(program);
        return 0;
    }
    program->stepReach = c->reach;
    program->stepAdvanceS = c->advanceS;
    uint32_t stepCodeSize = c->codeSize;
    if (!AllocateImage(c, copies, kStubJumpSize, &program->stepImage, &program->stepImageSize)) {
        return FailForMemory(c, program);
    }
    WriteStubJump(program->stepImage + program->stepImageSize);

    uint8_t** entries = StepEntryTable(program);
    for (uint32_t k = 0; k <= copies; k++) {
        entries[k] = program->stepImage + (copies - k) * stepCodeSize;
    }

    // Aimed for whole blocks of all the copies while still read-write: a run
    // of such blocks then needs no protection change. From here on the images
    // are read-execute, never writable and executable at once. Where the
    // system refuses executable memory to the process, the portable engine
    // runs the step instead, with the same results.
    AimWritableHashProgram(program, copies);
    int refused = 0;
    if (!TryMakePagesExecutable(program->initImage, program->initImageSize, &refused) ||
        !TryMakePagesExecutable(program->stepImage, program->stepImageSize + kStubJumpSize, &refused)) {
        if (!refused) return FailForMemory(c, program);
        if (!UsePortableEngine(c, program, stepCopy)) {
            FreeHashProgram(program);
            return 0;
        }
    }
    return RegisterProgram(registry, program, programOut);
}

void FreeHashProgram(HashProgram* program) {
    if (program == nullptr) {
        return;
    }
    if (program->initImage != nullptr) {
        ReleaseCodePages(program->initImage, program->initImageSize);
        program->initImage = nullptr;
    }
    if (program->stepImage != nullptr) {
        ReleaseCodePages(program->stepImage, program->stepImageSize + kStubJumpSize);
        program->stepImage = nullptr;
    }
    FreePortableStep(program->portableStep);
    program->portableStep = nullptr;
    // Cut the program out of the registry where a link holds it; a program
    // that was never registered (the builder's failure paths) is not found.
    HashProgram** first = program->registry != nullptr ? &program->registry->newest : nullptr;
    for (HashProgram** link = first; link != nullptr && *link != nullptr; link = &(*link)->nextProgram) {
        if (*link == program) {
            *link = program->nextProgram;
            break;
        }
    }
    ReleasePages(program, ProgramRecordSize(program->copies));
}
