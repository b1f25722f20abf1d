// The portable engine: runs a step formula's final records (after the
// rewriting passes) over the data, with exactly the meaning of the x86 code
// that the encoder makes of them, on any processor and in any byte order.
//
// The records are decoded once, when the program is built, into operations
// whose registers and operand shapes are resolved, so that running them is a
// jump from one short handler to the next. A pointer advance joins the load
// before it, and two xors, additions or subtractions in a row share one
// handler, so "4 A=A^S B=B-C C=C+A A=A+B", whose final records are
//   W = [S]; B -= C; A ^= W; S += 4; C += A; A += B        (all width 4)
// runs as three handlers and the end of the step:
//   [W = [S], S += 4]  [B -= C, A ^= W]  [C += A, A += B]  [end of step]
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

#include "compiler/op_record.h"
#include "engine/run_params.h"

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

// A step of more operations is refused; the encoder fits at most 512
// instructions (2 bytes or more each) in its 1024-byte buffer, so the
// portable engine runs every step that the generated code can.
constexpr uint32_t kMaxPortableOps = 1024;

// Decodes the final records from head on (linked by next, as the rewriting
// passes leave them in the compilation). 1 with *stepOut a new step; 0 when a
// record has no instruction (HasInstruction: the encoder refuses the same
// records), there are too many, or the allocation fails.
int DecodePortableStep(const OpRecord* head, PortableStep** stepOut);
void FreePortableStep(PortableStep* step);

// Runs the step as the block runner runs the generated code: D, S, T, A, B
// and C from params; every block starts with W = 0 (the init code) and runs
// the step stepsPerBlock times; S and D take their strides between blocks.
// A blockCount of 0 runs nothing. Writes varA, varB and varC; returns 1.
int RunPortableStep(const PortableStep* step, RunParams* params, uintptr_t memoryBase);

// Runs the step `steps` times over registers (indexed by variable number:
// [1] W, [2] D, [3] S, [4] T, [5] A, [6] B, [7] C; [0] unused), which are
// read before and written after: one block without the clearing of W.
void RunPortableSteps(const PortableStep* step, uint32_t registers[8], uint32_t steps, uintptr_t memoryBase);
