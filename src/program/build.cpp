// The hash program builder: compiles the init formula and a step formula,
// lays their code out in two images, fills the entry table and keeps the
// program in the caller's registry, if it has one, until it is released. The
// compiler's front makes the step's final records, and the builder hands
// them to one back end: the x86 encoder for the generated code, the decoder
// for the portable engine (which needs no init image: it clears W itself).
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
//
// A shared program (kBuildShared) takes its images from the step-image cache,
// where one allocation holds both, aimed for all the copies once and for all:
//   [C7 C0 00 00 00 00 | E9 00 00 00 00] [step copies | E9 ..] [stub jump]
//    init image, its jump aimed at the     step image
//    step image right behind it
#include "program/hash_program.h"

#include <string.h>

#include "compiler/compiler.h"
#include "engine/engine_choice.h"
#include "engine/portable_step.h"
#include "platform/platform.h"
#include "program/step_cache.h"
#include "program/stub_jump.h"

// In the 32-bit builds the record is eighteen words and the entry table; the
// 64-bit builds keep the field order with 8-byte pointers.
static_assert(kWideAddresses || (offsetof(HashProgram, stepImage) == 64 &&
                                 offsetof(HashProgram, stepEntries) == 72),
              "HashProgram is eighteen words and the entry table");
static_assert(kWideAddresses || (offsetof(HashProgram, copies) == 24 && offsetof(HashProgram, stepReach) == 28 &&
                                 offsetof(HashProgram, registry) == 32 && offsetof(HashProgram, stepAdvanceS) == 36 &&
                                 offsetof(HashProgram, portableStep) == 40 &&
                                 offsetof(HashProgram, sharedImage) == 44),
              "copies, stepReach, registry, stepAdvanceS, portableStep and sharedImage take the first six reserved words");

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

// Writes `code` `repeat` times, back to back, and the tail jump behind the
// last copy; returns the byte after the tail jump.
static uint8_t* FillImage(uint8_t* out, const uint8_t* code, uint32_t codeSize, uint32_t repeat,
                          const Compilation* c) {
    for (uint32_t i = 0; i < repeat; i++) {
        memcpy(out, code, codeSize);
        out += codeSize;
    }
    memcpy(out, c->tailScratchBuffer, c->tailSize);
    return out + c->tailSize;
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
    FillImage(image, c->codeScratchBuffer, c->codeSize, repeat, c);
    *imageOut = image;
    *sizeOut = size;
    return 1;
}

// Marks a failure that was the memory's, not the formula's.
static int FailForMemory(Compilation* compilation) {
    FreeOpList(&compilation->records);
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

// The portable back end: decodes the final records that the front left in
// the compilation, and releases them.
static int DecodeStep(Compilation* c, PortableStep** stepOut) {
    int decoded = DecodePortableStep(c->records.head, stepOut);
    FreeOpList(&c->records);
    return decoded || FailForMemory(c);
}

// The front over the step: 1 with its final records in the compilation and
// their reach and advance of S noted.
static int CompileStep(Compilation* c, const char* stepCopy, uint32_t* reach, uint32_t* advanceS) {
    if (!CompileRecords(c, stepCopy)) return 0;
    *reach = c->reach;
    *advanceS = c->advanceS;
    return 1;
}

// The front and the x86 encoder over the step. The records stay in the
// compilation until the images are executable, so that where the system
// refuses that, the portable engine takes them without a second compilation.
static int EncodeStep(Compilation* c, const char* stepCopy, uint32_t* reach, uint32_t* advanceS) {
    if (!CompileStep(c, stepCopy, reach, advanceS)) return 0;
    if (EncodeOpList(c)) return 1;
    FreeOpList(&c->records);
    return 0;
}

// Fills the entry table: stepEntries[k] enters the step image k copies
// before its tail jump.
static void FillEntries(HashProgram* program, uint32_t stepCodeSize) {
    uint8_t** entries = StepEntryTable(program);
    for (uint32_t k = 0; k <= program->copies; k++) {
        entries[k] = program->stepImage + (program->copies - k) * stepCodeSize;
    }
}

// ---- Programs that own their images ------------------------------------------

// Gives the program to the portable engine: the step's final records, still
// in the compilation, are decoded, and any images are released (the engine
// clears W at every block itself, so the init image is not needed either).
static int UsePortableEngine(Compilation* c, HashProgram* program) {
    ReleaseCodePages(program->initImage, program->initImageSize);
    ReleaseCodePages(program->stepImage, program->stepImageSize + kStubJumpSize);
    program->initImage = nullptr;
    program->initImageSize = 0;
    program->stepImage = nullptr;
    program->stepImageSize = 0;
    return DecodeStep(c, &program->portableStep);
}

// The init image and the step image, each an allocation of its own.
static int BuildOwnImages(Compilation* c, HashProgram* program, const char* stepCopy, EngineKind engine) {
    if (engine == kEnginePortable) {
        return CompileStep(c, stepCopy, &program->stepReach, &program->stepAdvanceS) &&
               DecodeStep(c, &program->portableStep);
    }

    // The init image: the init code once and the tail jump.
    char initCopy[kStepFormulaCapacity];
    MakeWorkingCopy(kInitFormula, initCopy);
    if (!CompileFormula(c, initCopy)) return 0;
    if (!AllocateImage(c, 1, 0, &program->initImage, &program->initImageSize)) return FailForMemory(c);

    // The step image: copies of the step code and the tail jump. A step code
    // of 0 bytes (e.g. "A=A|0") leaves just the tail jump.
    if (!EncodeStep(c, stepCopy, &program->stepReach, &program->stepAdvanceS)) return 0;
    if (!AllocateImage(c, program->copies, kStubJumpSize, &program->stepImage, &program->stepImageSize)) {
        return FailForMemory(c);
    }
    WriteStubJump(program->stepImage + program->stepImageSize);
    FillEntries(program, c->codeSize);

    // Aimed for whole blocks of all the copies while still read-write: a run
    // of such blocks then needs no protection change. From here on the images
    // are read-execute, never writable and executable at once. Where the
    // system refuses executable memory to the process, the portable engine
    // runs the step instead, with the same results.
    AimWritableHashProgram(program, program->copies);
    int refused = 0;
    if (!TryMakePagesExecutable(program->initImage, program->initImageSize, &refused) ||
        !TryMakePagesExecutable(program->stepImage, program->stepImageSize + kStubJumpSize, &refused)) {
        if (!refused) return FailForMemory(c);
        return UsePortableEngine(c, program);
    }
    FreeOpList(&c->records);
    return 1;
}

// ---- Programs that share a cached step image ---------------------------------

// The generated code of a step image: the init image and the step image in
// one allocation, aimed for blocks of all the copies and made read-execute.
static int BuildStepImageCode(Compilation* c, StepImage* image, const char* stepCopy) {
    char initCopy[kStepFormulaCapacity];
    MakeWorkingCopy(kInitFormula, initCopy);
    if (!CompileFormula(c, initCopy)) return 0;
    uint8_t initCode[kScratchBufferSize];
    uint32_t initCodeSize = c->codeSize;
    memcpy(initCode, c->codeScratchBuffer, initCodeSize);

    if (!EncodeStep(c, stepCopy, &image->stepReach, &image->stepAdvanceS)) return 0;
    image->initImageSize = initCodeSize + c->tailSize;
    image->stepImageSize = image->copies * c->codeSize + c->tailSize;
    image->stepCodeSize = c->codeSize;
    image->pagesSize = image->initImageSize + image->stepImageSize + kStubJumpSize;
    image->pages = static_cast<uint8_t*>(AllocateCodePages(image->pagesSize));
    if (image->pages == nullptr) return FailForMemory(c);
    image->initImage = image->pages;
    image->stepImage = FillImage(image->initImage, initCode, initCodeSize, 1, c);
    WriteStubJump(FillImage(image->stepImage, c->codeScratchBuffer, c->codeSize, image->copies, c));

    // Aimed for blocks of all the copies while the pages are still
    // read-write, and never again: the init image's jump leads to the first
    // copy, right behind it.
    AimWritableTailJumps(image->initImage, image->initImageSize, image->stepImage, image->stepImageSize,
                         image->stepImage);

    int refused = 0;
    if (!TryMakePagesExecutable(image->pages, image->pagesSize, &refused)) {
        ReleaseCodePages(image->pages, image->pagesSize);
        image->pages = nullptr;
        image->initImage = image->stepImage = nullptr;
        if (!refused) return FailForMemory(c);
        return DecodeStep(c, &image->portableStep);
    }
    FreeOpList(&c->records);
    return 1;
}

// Builds the step image of (stepCopy, engine, copies) in a record of its own,
// not yet published.
static int BuildStepImage(Compilation* c, const char* stepCopy, EngineKind engine, uint32_t copies,
                          StepImage** out) {
    StepImage* image = static_cast<StepImage*>(AllocatePages(sizeof(StepImage)));
    if (image == nullptr) return FailForMemory(c);
    memcpy(image->text, stepCopy, kStepFormulaCapacity);
    image->engine = engine;
    image->copies = copies;
    int built = engine == kEnginePortable ? CompileStep(c, stepCopy, &image->stepReach, &image->stepAdvanceS) &&
                                                DecodeStep(c, &image->portableStep)
                                          : BuildStepImageCode(c, image, stepCopy);
    if (!built) {
        ReleaseStepImage(image);
        return 0;
    }
    *out = image;
    return 1;
}

// Points the program at a step image it holds a reference to.
static void AttachStepImage(HashProgram* program, StepImage* image) {
    program->sharedImage = image;
    program->stepReach = image->stepReach;
    program->stepAdvanceS = image->stepAdvanceS;
    program->portableStep = image->portableStep;
    if (image->portableStep != nullptr) return;
    program->initImage = image->initImage;
    program->initImageSize = image->initImageSize;
    program->stepImage = image->stepImage;
    program->stepImageSize = image->stepImageSize;
    FillEntries(program, image->stepCodeSize);
    program->cachedStepsPerBlock = program->copies;
    program->entry = program->initImage;
}

static int UseSharedImage(Compilation* c, HashProgram* program, const char* stepCopy, EngineKind engine) {
    StepImage* image = nullptr;
    if (!TakeCachedStepImage(stepCopy, engine, program->copies, &image)) {
        if (!BuildStepImage(c, stepCopy, engine, program->copies, &image)) return 0;
        image = PublishStepImage(image);
    }
    AttachStepImage(program, image);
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
    char stepCopy[kStepFormulaCapacity];
    if (!MakeWorkingCopy(stepText, stepCopy)) {
        return FailAt(&c->failure, -1, "the step formula is longer than %u characters",
                      kStepFormulaCapacity - 1);
    }

    HashProgram* program = static_cast<HashProgram*>(AllocatePages(ProgramRecordSize(copies)));
    if (program == nullptr) {
        return FailForMemory(c);
    }
    program->flags = flags;
    program->cachedStepsPerBlock = 0xFFFFFFFFu;
    program->copies = copies;
    int built = (flags & kBuildShared) ? UseSharedImage(c, program, stepCopy, engine)
                                       : BuildOwnImages(c, program, stepCopy, engine);
    if (!built) {
        FreeHashProgram(program);
        return 0;
    }
    return RegisterProgram(registry, program, programOut);
}

void FreeHashProgram(HashProgram* program) {
    if (program == nullptr) {
        return;
    }
    if (program->sharedImage != nullptr) {
        DropStepImage(program->sharedImage);
        program->sharedImage = nullptr;
    } else {
        if (program->initImage != nullptr) {
            ReleaseCodePages(program->initImage, program->initImageSize);
        }
        if (program->stepImage != nullptr) {
            ReleaseCodePages(program->stepImage, program->stepImageSize + kStubJumpSize);
        }
        FreePortableStep(program->portableStep);
    }
    program->initImage = nullptr;
    program->stepImage = nullptr;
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
