// The portable engine: runs a step formula's final records (after the
// rewriting passes) over the data, with exactly the meaning of the x86 code
// that the encoder makes of them, on any processor and in any byte order.
//
// The records are decoded once, when the program is built, into operations
// whose registers and operand shapes are resolved, so that running them is a
// jump from one short handler to the next. For "4 B=B+S C=C^B":
//   W = [S] (4)     register-from-memory, move, W, through S
//   S += 4          register-immediate, add, S, 4
//   B += W (4)      register-register, add, B, W
//   C ^= B (4)      register-register, xor, C, B
//   end of step     loop back for the next step, or end the block
// Records of widths 1 and 2, byte parts, stores and indexed memory go to one
// general handler.
//
// Memory: every address is a 32-bit value, as in the 32-bit code (sums of a
// pointer and an index wrap modulo 2^32), seen at memoryBase + address. With
// memoryBase 0 the addresses are the process's own, as the generated code
// takes them. Nothing is bounds-checked: as for the generated code, callers
// run only steps whose reach they have confined (see IsConfinedToView).
#pragma once

#include <stdint.h>

#include "compiler/compiler.h"
#include "compiler/op_record.h"
#include "program/run_params.h"

// Where an operand of a decoded operation lives.
enum PortablePlace : uint8_t {
    kPlaceNone = 0,      // no operand (NOT, rotation)
    kPlaceRegister,      // the variable's register, at the operation's width
    kPlaceByte,          // one byte of W, A, B or C: bits shift .. shift + 7
    kPlaceMemory,        // memory at register var + register index (index 0: none)
    kPlaceConstant,      // the operation's imm
};

struct PortableOperand {
    uint8_t place;  // PortablePlace
    uint8_t var;    // variable number 1..7
    uint8_t index;  // variable number of the index, 0 for none
    uint8_t shift;  // kPlaceByte: 0 for byte 1, 8 for byte 2
};

struct PortableOp {
    uint16_t handler;  // which handler runs it (portable_handlers.h)
    uint8_t op;        // operator 0..7 ("=&|^+-~@")
    uint8_t width;     // 1, 2 or 4
    uint32_t imm;      // a constant's value at the width, or a pointer advance's amount
    PortableOperand dst;
    PortableOperand src;
};

// The decoded step: opCount operations and a closing end-of-step operation,
// in one allocation of allocationSize bytes from the page allocator.
struct PortableStep {
    uint32_t opCount;
    uint32_t allocationSize;
    PortableOp ops[1];
};

// The encoder makes at most one instruction of 2 bytes or more per record in
// a 1024-byte buffer, and a trace holds 1024 records: no step has more.
constexpr uint32_t kMaxPortableOps = 1024;

// Decodes count final records. 1 with *stepOut a new step; 0 when a record
// has no encoding (the encoder refuses the same records), there are too many,
// or the allocation fails.
int DecodePortableStep(const OpRecord* records, uint32_t count, PortableStep** stepOut);
void FreePortableStep(PortableStep* step);

// Compiles a step formula in compilation (upper-cased, as the builder hands
// it to the compiler) and decodes its final records. 1 with *stepOut; 0 when
// the compiler refuses the text or memory runs out, with the compilation's
// failure saying which. The compilation's reach is set as by CompileFormula.
int CompilePortableStep(Compilation* compilation, const char* text, PortableStep** stepOut);

// Runs the step as the block runner runs the generated code: D, S, T, A, B
// and C from params; every block starts with W = 0 (the init code) and runs
// the step stepsPerBlock times; S and D take their strides between blocks.
// A blockCount of 0 runs nothing. Writes varA, varB and varC; returns 1.
int RunPortableStep(const PortableStep* step, RunParams* params, uintptr_t memoryBase);

// Runs the step `steps` times over registers (indexed by variable number:
// [1] W, [2] D, [3] S, [4] T, [5] A, [6] B, [7] C; [0] unused), which are
// read before and written after: one block without the clearing of W.
void RunPortableSteps(const PortableStep* step, uint32_t registers[8], uint32_t steps, uintptr_t memoryBase);
