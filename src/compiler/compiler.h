// The formula compiler. Its front (CompileRecords: classify, parse, the
// rewriting passes) leaves a formula's final records in the compilation;
// a back end takes them from there: the x86 encoder (EncodeOpList, into the
// scratch buffers) or the portable engine's decoder (engine/portable_step.h).
// CompileFormula is the front and the encoder in one call.
//
// Everything a compilation changes lives in its Compilation, which the
// caller owns: compilations on different threads share nothing but the page
// allocator, which is safe to call from any thread.
#pragma once

#include <stdint.h>

#include "compiler/compile_failure.h"
#include "compiler/op_record.h"

constexpr uint32_t kScratchBufferSize = 1024;

// What the code of a compilation reaches in memory, from its records: bits
// of kReach*.
enum : uint32_t {
    kReachReadsS = 1,       // reads through S without an index
    kReachReadsOther = 2,   // reads through D or T
    kReachIndexed = 4,      // any operand with an index
    kReachStores = 8,       // any memory destination
};

// When a compilation has a trace, the front copies the records after the
// parse loop and after the rewriting passes into it (next pointers null).
constexpr uint32_t kTraceCapacity = 1024;
struct CompileTrace {
    uint32_t parsedCount;
    OpRecord parsed[kTraceCapacity];
    uint32_t finalCount;
    OpRecord final[kTraceCapacity];
    int truncated;  // 1 when a list was longer than kTraceCapacity
};

// The state of one compilation, zero-initialised by its owner ({}) and given
// back with ReleaseCompilation. The scratch buffers are allocated by the
// first compilation that reaches the encoder and kept for the next ones
// (the builder compiles the init formula and then the step formula); a
// compilation whose records go to the portable engine never allocates them.
struct Compilation {
    RecordList records;           // empty between compilations
    uint8_t* codeScratchBuffer;   // 1024 bytes: the code of the last compilation
    uint32_t codeSize;
    uint8_t* tailScratchBuffer;   // 1024 bytes: the tail jump E9 00 00 00 00
    uint32_t tailSize;
    uint32_t reach;               // of the last successful front: kReach* bits
    // How far one run of the last successful front's code moves S:
    // the amount of its pointer advance of S (1, 2 or 4), 0 when it reads
    // nothing through S. A block of n steps covers n times that many bytes.
    uint32_t advanceS;
    CompileTrace* trace;          // null: no trace is taken
    CompileFailure failure;       // why the last compilation failed
};

// Releases the scratch buffers and any records; the compilation is empty
// again and may be used once more.
void ReleaseCompilation(Compilation* compilation);

// The front. 1 when text compiled: compilation->records then holds the final
// records (every one with an instruction, HasInstruction), reach and
// advanceS are set, and a trace, if given, holds the records after the parse
// and after the passes. The caller hands the records to a back end and then
// releases them (FreeOpList). 0 when it did not compile, with
// compilation->failure filled and the record list empty.
int CompileRecords(Compilation* compilation, const char* text);

// The front and the x86 encoder: 1 when text compiled, the scratch buffers
// then holding the code and the tail jump. 0 when it did not, with
// compilation->failure filled; the record list is empty either way.
int CompileFormula(Compilation* compilation, const char* text);

// 1 when every record of the list has an instruction; otherwise 0, with
// failure naming the first record that has none.
int RequireInstructions(const RecordList* list, CompileFailure* failure);

// ---- The rewriting passes, in the order CompileFormula runs them ------------
int32_t MaxAccessSize(const RecordList* list, uint8_t var);
int AddPointerAdvances(RecordList* list);  // 0 when a record cannot be allocated
int RewriteUpperBytes(RecordList* list);   // 0 on a conflict or when a rotation cannot be allocated
void CancelRotations(RecordList* list);
void FoldConstants(RecordList* list);
void ReorderDependentRecords(RecordList* list);

// ---- The encoder ----------------------------------------------------------------
uint8_t* EncodeOp(uint8_t* out, const OpRecord* record);
uint8_t* EncodeJumpTail(uint8_t* out);
// Encodes the record list into the compilation's scratch buffers; 0 when a
// buffer cannot be allocated, a record has no encoding, or the code does not
// fit (failure says which).
int EncodeOpList(Compilation* compilation);
