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
