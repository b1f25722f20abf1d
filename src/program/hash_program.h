// A hash program: the init image (W=0), the step image of unrolled step code
// copies, and the entry table into it. Built by BuildHashProgram, run by
// RunHashProgram, released by FreeHashProgram.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "compiler/compiler.h"
#include "engine/run_params.h"

struct PortableStep;
struct ProgramRegistry;
struct StepImage;

struct HashProgram {
    HashProgram* nextProgram;      // the program registered before this one
    uint32_t flags;                // the builder's flags argument (kBuild*, or 0)
    uint32_t cachedStepsPerBlock;  // stepsPerBlock the tail jumps are aimed for
    uint8_t* entry;                // where a run enters: the init image once aimed
    uint8_t* initImage;
    uint32_t initImageSize;
    uint32_t copies;               // step copies in the step image
    uint32_t stepReach;            // what the step code reaches: kReach* bits
    ProgramRegistry* registry;     // the registry that keeps the program, or null
    uint32_t stepAdvanceS;         // bytes of data one step reads through S (Compilation.advanceS)
    // The decoded step when the portable engine runs the program, which then
    // has no images; null when the generated code runs it.
    PortableStep* portableStep;
    // The cached step image whose images (or decoded step) the program uses,
    // holding one reference to it (kBuildShared); null when the program owns
    // its images. A shared program is never written: it runs only with the
    // stepsPerBlock its tail jumps were aimed for when it was built.
    StepImage* sharedImage;
    uint32_t reserved[4];
    uint8_t* stepImage;
    uint32_t stepImageSize;
    // stepEntries[k] enters the step image so that exactly k copies run;
    // copies + 1 entries.
    uint8_t* stepEntries[1];
};

// The entry table runs past the declared one-element array, so it is
// reached through a plain pointer to its first word.
inline uint8_t** StepEntryTable(HashProgram* program) {
    return reinterpret_cast<uint8_t**>(reinterpret_cast<uint8_t*>(program) +
                                       offsetof(HashProgram, stepEntries));
}

constexpr uint32_t kStepFormulaCapacity = 256;  // 255 characters and the NUL
constexpr uint32_t kMaxCopies = 1u << 20;

// The programs that one owner keeps: a list, newest first. A registry is not
// locked; it belongs to one thread at a time.
struct ProgramRegistry {
    HashProgram* newest;  // null when none
};

// BuildHashProgram's flags: which engine runs the step. With neither, the
// process's choice (ChosenEngine, engine_choice.h). The generated code is
// replaced by the portable engine where the system refuses executable
// memory; kBuildJit fails instead where the host cannot run generated code.
constexpr uint32_t kBuildJit = 1;
constexpr uint32_t kBuildPortable = 2;
// The step's images come from the process's step-image cache
// (step_cache.h), built there on a miss, and are shared with every program of
// the same step text, engine and copies: a step seen before costs no
// compilation and no protection change. The program is aimed for blocks of
// all its copies and never aimed again.
constexpr uint32_t kBuildShared = 4;

// Compiles the init formula and stepText in compilation (whose failure then
// says why a build failed) and builds a program of `copies` step copies,
// with its images read-execute and its tail jumps already aimed for a block
// of all the copies (written before the images' one switch to read-execute,
// so that runs of whole blocks change no protection). When registry is not
// null the program is kept in it until FreeHashProgram.
int BuildHashProgram(Compilation* compilation, ProgramRegistry* registry, const char* stepText,
                     uint32_t copies, uint32_t flags, HashProgram** programOut);
// Releases a program and cuts it out of its registry; null is ignored.
void FreeHashProgram(HashProgram* program);
// Aims the tail jumps for n steps per block ahead of any run, so that runs
// with that n change no page protection and write nothing: any number of
// threads may then run the program at once. 0 when n exceeds the copies or
// a protection change fails.
int AimHashProgram(HashProgram* program, uint32_t n);
// Writes the tail jumps for n steps per block into images that are still
// read-write (the builder, before it makes them executable); nothing when n
// exceeds the copies or the images lie out of the code's reach.
void AimWritableHashProgram(HashProgram* program, uint32_t n);
// The same for images that no program record describes yet: the init image's
// jump to stepEntry, the step image's to BlockStub (or its stub jump).
void AimWritableTailJumps(uint8_t* initImage, uint32_t initImageSize, uint8_t* stepImage, uint32_t stepImageSize,
                          const uint8_t* stepEntry);
// Runs program over params: 1 with A, B and C in params; 0, with nothing run
// or changed, when stepsPerBlock exceeds the program's copies, or differs
// from the one a shared program was aimed for.
int RunHashProgram(HashProgram* program, RunParams* params);
// Runs program over the data at `data`, S starting at its first byte
// (params->varS is the low 32 bits of data, as the generated code takes it,
// whose data lies below 4 GiB). The portable engine reads data wherever it
// lies, with S counted from it, so on hosts without generated code the data
// may be anywhere. It never writes the program: the generated code runs only
// with the stepsPerBlock its tail jumps are aimed for (any other is refused
// with 0), the portable engine with any up to the copies. Otherwise as
// RunHashProgram.
int RunHashProgramOver(HashProgram* program, RunParams* params, const uint8_t* data);
// 1 when RunHashProgramOver can run program over the size bytes at data
// where they lie: the portable engine reads any address, and so does the
// generated code of the 32-bit builds; that of the 64-bit builds reads only
// what ends at or below 4 GiB.
int ReadsInPlace(const HashProgram* program, const uint8_t* data, uint64_t size);
