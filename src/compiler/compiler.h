// The formula compiler: turns one formula text into 32-bit x86 machine code in
// the compiler's scratch buffers.
#pragma once

#include <stdint.h>

#include "compiler/op_record.h"

// ---- Scratch buffers (encoder output) ---------------------------------------
// Allocated by the first compilation that reaches the encoder, then kept.
extern uint8_t* codeScratchBuffer;  // 1024 bytes: the code of the last compilation
extern uint32_t codeSize;
extern uint8_t* tailScratchBuffer;  // 1024 bytes: the tail jump E9 00 00 00 00
extern uint32_t tailSize;
constexpr uint32_t kScratchBufferSize = 1024;

// What the code of the last successful compilation reaches in memory, from
// its records: bits of kReach*.
enum : uint32_t {
    kReachReadsS = 1,       // reads through S without an index
    kReachReadsOther = 2,   // reads through D or T
    kReachIndexed = 4,      // any operand with an index
    kReachStores = 8,       // any memory destination
};
extern uint32_t compiledReach;
// How far one run of the last successful compilation's code moves S: the
// amount of its pointer advance of S (1, 2 or 4), 0 when it reads nothing
// through S. A block of n steps covers n times that many bytes of the data.
extern uint32_t compiledAdvanceS;

// 1 when text compiled: the scratch buffers then hold the code and the tail
// jump. 0 when it did not; the record list is empty either way.
int CompileFormula(const char* text);

// ---- Seeing a compilation -------------------------------------------------------
// When compileTrace points to a trace, CompileFormula copies the records after
// the parse loop and after the rewriting passes into it (next pointers null).
constexpr uint32_t kTraceCapacity = 1024;
struct CompileTrace {
    uint32_t parsedCount;
    OpRecord parsed[kTraceCapacity];
    uint32_t finalCount;
    OpRecord final[kTraceCapacity];
    int truncated;  // 1 when a list was longer than kTraceCapacity
};
extern CompileTrace* compileTrace;

// ---- The rewriting passes, in the order CompileFormula runs them ------------
int32_t MaxAccessSize(uint8_t var);
int AddPointerAdvances();        // 0 when a record cannot be allocated
int RewriteUpperBytes();         // 0 on a conflict or when a rotation cannot be allocated
void CancelRotations();
void FoldConstants();
void ReorderDependentRecords();

// ---- The encoder ----------------------------------------------------------------
uint8_t* EncodeOp(uint8_t* out, const OpRecord* record);
uint8_t* EncodeJumpTail(uint8_t* out);
// Encodes the record list into the scratch buffers; 0 when a buffer cannot be
// allocated, a record has no encoding, or the code does not fit.
int EncodeOpList();
