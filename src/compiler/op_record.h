// The compiler's intermediate form: a list of two-address instruction
// records on the formula's registers, memory reached through them, and the
// two constants. Each compilation owns its list, empty between compilations.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Variable numbers: the position of the letter in " WDSTABC01".
enum Variable : uint8_t {
    kNoVariable = 0,
    kVarW = 1,  // work register
    kVarD = 2,  // pointer variables
    kVarS = 3,
    kVarT = 4,
    kVarA = 5,  // value variables
    kVarB = 6,
    kVarC = 7,
    kVarZero = 8,  // the constant 0
    kVarOnes = 9,  // the constant with every bit set, written 1
    kVariableCount = 10
};

extern const char kVariableLetters[];  // " WDSTABC01"

// Operator numbers: the position of the character in "=&|^+-~@".
enum Operator : uint32_t {
    kOpMove = 0,
    kOpAnd = 1,
    kOpOr = 2,
    kOpXor = 3,
    kOpAdd = 4,  // with an empty source: a pointer advance by size
    kOpSub = 5,
    kOpNot = 6,
    kOpRotate = 7,  // rotate the 32-bit register by 16 bits
    kOperatorCount = 8
};

extern const char kOperatorCharacters[];  // "=&|^+-~@"

struct Operand {
    uint8_t var;    // variable number, 0 for none
    uint8_t part;   // 0 whole value; 1..4 byte n, byte 1 the least significant
    uint8_t index;  // 0, or the variable number of an index register
    uint8_t mem;    // 1: the memory at the address the variable holds
};

struct OpRecord {
    Operand dst;  // destination, and first source of operators 1 to 7
    Operand src;  // source; empty for NOT, rotations and pointer advances
    uint32_t op;
    int32_t size;  // width 1, 2 or 4; the amount added in a pointer advance
    OpRecord* next;
    // Place in the order in which the records of one compilation were made;
    // the reordering pass only moves records made after the one it passes.
    uint32_t creation;
};

static_assert(sizeof(Operand) == 4, "Operand is four bytes");
static_assert(offsetof(OpRecord, dst) == 0 && offsetof(OpRecord, src) == 4 &&
                  offsetof(OpRecord, op) == 8 && offsetof(OpRecord, size) == 12 &&
                  offsetof(OpRecord, next) == 16,
              "OpRecord keeps its field order");

// One compilation's record list.
struct RecordList {
    OpRecord* head;          // null when empty
    uint32_t nextCreation;   // creation number of the next record
    int allocationFailed;    // 1 once a record could not be allocated
};

// ---- What records mean: each predicate is written here once ---------------

// W to C: the variables that live in a register.
inline bool IsRegisterVariable(uint8_t var) { return var >= kVarW && var <= kVarC; }
// D, S and T: the variables that hold addresses.
inline bool IsPointerVariable(uint8_t var) { return var >= kVarD && var <= kVarT; }
// W, A, B and C have byte registers for bytes 1 and 2 (AL and AH for W);
// D, S and T have none.
inline bool HasByteRegisters(uint8_t var) { return var == kVarW || (var >= kVarA && var <= kVarC); }
// The constant 0 or the constant with every bit set.
inline bool IsConstant(Operand o) { return o.var == kVarZero || o.var == kVarOnes; }
// Memory at the address in o.var's register (plus its index's): any operand
// with an index is memory, mem set or not.
inline bool IsMemory(Operand o) { return o.mem != 0 || o.index != 0; }
// "S += 4": an addition with no source adds its size to the whole register.
inline bool IsPointerAdvance(const OpRecord* r) { return r->op == kOpAdd && r->src.var == kNoVariable; }

// An operand that an instruction can name at this width. Memory is reached
// through the registers of W to C (and an index among them); a part there
// only narrows the access. A register operand names a byte register exactly
// when the record is one byte wide, and that byte register must exist: parts
// 1 and 2 of W, A, B and C (bytes 3 and 4 are lowered by the upper-byte pass
// before a back end sees them).
inline bool HasOperandForm(Operand o, int32_t width) {
    if (IsMemory(o)) return IsRegisterVariable(o.var) && (o.index == 0 || IsRegisterVariable(o.index));
    if (!IsRegisterVariable(o.var)) return false;
    if (o.part == 0) return width != 1;
    return width == 1 && o.part <= 2 && HasByteRegisters(o.var);
}

// The one rule of which final records have an instruction, shared by both
// back ends (the x86 encoder and the portable decoder refuse the same
// records). A pointer advance adds to the whole 32-bit register, whatever
// part AppendOp gave it at width 1. NOT and the rotation have no source,
// every other operator has one; constants are only ever sources; two memory
// operands have no instruction; the rotation is 32 bits wide.
inline bool HasInstruction(const OpRecord* r) {
    if (r->op >= kOperatorCount) return false;
    if (IsPointerAdvance(r)) return IsRegisterVariable(r->dst.var) && !IsMemory(r->dst);
    if (r->size != 1 && r->size != 2 && r->size != 4) return false;
    if (!HasOperandForm(r->dst, r->size)) return false;
    if (r->op == kOpNot || r->op == kOpRotate) return r->src.var == kNoVariable && (r->op != kOpRotate || r->size == 4);
    if (IsConstant(r->src)) return true;
    if (IsMemory(r->dst) && IsMemory(r->src)) return false;
    return HasOperandForm(r->src, r->size);
}

inline bool operator==(Operand a, Operand b) {
    return a.var == b.var && a.part == b.part && a.index == b.index && a.mem == b.mem;
}
inline bool operator!=(Operand a, Operand b) { return !(a == b); }

// Appends the records that compute dst from left opChar right (opChar 0 or
// one of "&|^+-"); see op_record.cpp. 0 when a record could not be allocated
// (the records appended before stay in the list).
int AppendOp(RecordList* list, int32_t size, Operand dst, Operand left, Operand right, char opChar);

// Allocates one record (one page) numbered in the list's creation order; null
// on failure (allocationFailed is then set).
OpRecord* NewOpRecord(RecordList* list);
// Releases one record that is no longer linked into the list.
void ReleaseOpRecord(OpRecord* record);
// Releases every record of the list and leaves the head null.
void FreeOpList(RecordList* list);
