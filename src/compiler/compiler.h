// The formula compiler: turns one formula text into 32-bit x86 machine code in
// the scratch buffers of a compilation.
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

// When a compilation has a trace, CompileFormula copies the records after the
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
// first CompileFormula that reaches the encoder and kept for the next ones
// (the builder compiles the init formula and then the step formula).
struct Compilation {
    RecordList records;           // empty between compilations
    uint8_t* codeScratchBuffer;   // 1024 bytes: the code of the last compilation
    uint32_t codeSize;
    uint8_t* tailScratchBuffer;   // 1024 bytes: the tail jump E9 00 00 00 00
    uint32_t tailSize;
    uint32_t reach;               // of the last successful compilation: kReach* bits
    CompileTrace* trace;          // null: no trace is taken
    CompileFailure failure;       // why the last compilation failed
};

// Releases the scratch buffers and any records; the compilation is empty
// again and may be used once more.
void ReleaseCompilation(Compilation* compilation);

// 1 when text compiled: the scratch buffers then hold the code and the tail
// jump, and reach what the code reaches. 0 when it did not, with
// compilation->failure filled; the record list is empty either way.
int CompileFormula(Compilation* compilation, const char* text);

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
