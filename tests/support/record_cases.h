// Records and what they do, worked out by hand from what the records mean:
// the tables that the record interpreter and the portable engine both run.
#pragma once

#include <stdint.h>

#include "compiler/op_record.h"
#include "support/record_builders.h"

// "4 B=B+S C=C^B" as the compiler leaves it: W = value at S; advance S by 4;
// B += W; C ^= B.
inline const OpRecord kAddXor[] = {
    Record(Reg(kVarW), kOpMove, At(kVarS), 4),
    Advance(kVarS, 4),
    Record(Reg(kVarB), kOpAdd, Reg(kVarW), 4),
    Record(Reg(kVarC), kOpXor, Reg(kVarB), 4),
};

// Records that mean nothing: every reader of records refuses them.
inline const OpRecord kMeaninglessRecords[] = {
    Record(Reg(kVarA), kOpMove, Empty(), 4),        // a move from nothing
    Record(Reg(kVarA), kOpNot, Reg(kVarB), 4),      // NOT takes no source
    Record(Reg(kVarA), kOpRotate, Empty(), 2),      // rotations are 32 bits
    Record(Reg(kVarA), kOpAdd, Reg(kVarB), 3),      // no width 3
    Record(Byte(kVarA, 1), kOpAdd, Reg(kVarB), 4),  // a byte part at width 4
    Record(Zero(), kOpMove, Reg(kVarA), 4),         // a constant as destination
    Record(Reg(kVarA), 8, Reg(kVarB), 4),           // no operator 8
    Record(At(kVarS), kOpAdd, Empty(), 4),          // advancing memory
};

// One record on the registers W, A, B and S (the others 0). S is 0x1000
// before and after unless the case says otherwise.
struct SingleRecordCase {
    const char* what;
    OpRecord record;
    uint32_t w, a, b;          // registers before
    uint32_t wOut, aOut, bOut;  // and after
    uint32_t s = 0x1000, sOut = 0x1000;
};

inline const SingleRecordCase kSingleRecordCases[] = {
    {"move 4", Record(Reg(kVarA), kOpMove, Reg(kVarB), 4), 0, 0x11111111, 0xAABBCCDD, 0, 0xAABBCCDD, 0xAABBCCDD},
    {"move 2 keeps the upper half", Record(Reg(kVarA), kOpMove, Reg(kVarB), 2), 0, 0x11111111, 0xAABBCCDD,
     0, 0x1111CCDD, 0xAABBCCDD},
    {"and", Record(Reg(kVarA), kOpAnd, Reg(kVarB), 4), 0, 0xF0F0F0F0, 0xFF00FF00, 0, 0xF000F000, 0xFF00FF00},
    {"or", Record(Reg(kVarA), kOpOr, Reg(kVarB), 4), 0, 0xF0F0F0F0, 0x0000FFFF, 0, 0xF0F0FFFF, 0x0000FFFF},
    {"xor", Record(Reg(kVarA), kOpXor, Reg(kVarB), 4), 0, 0xF0F0F0F0, 0xFFFF0000, 0, 0x0F0FF0F0, 0xFFFF0000},
    {"add wraps", Record(Reg(kVarA), kOpAdd, Reg(kVarB), 4), 0, 0xFFFFFFFF, 2, 0, 1, 2},
    {"sub wraps", Record(Reg(kVarA), kOpSub, Reg(kVarB), 4), 0, 1, 2, 0, 0xFFFFFFFF, 2},
    {"add 2 carries not into bit 16", Record(Reg(kVarA), kOpAdd, Reg(kVarB), 2), 0, 0x1234FFFF, 1, 0,
     0x12340000, 1},
    {"sub 2 borrows not from bit 16", Record(Reg(kVarA), kOpSub, Reg(kVarB), 2), 0, 0x12340000, 1, 0,
     0x1234FFFF, 1},
    {"byte 1 add wraps in CL", Record(Byte(kVarA, 1), kOpAdd, Byte(kVarB, 1), 1), 0, 0x123456FF, 0x02, 0,
     0x12345601, 0x02},
    {"byte 2 is CH", Record(Byte(kVarA, 2), kOpMove, Byte(kVarB, 1), 1), 0, 0x11223344, 0x000000AB, 0,
     0x1122AB44, 0xAB},
    {"byte 2 of B into byte 1 of W (AL from DH)", Record(Byte(kVarW, 1), kOpMove, Byte(kVarB, 2), 1),
     0xFFFFFFFF, 0, 0x0000CD00, 0xFFFFFFCD, 0, 0x0000CD00},
    {"byte 2 of W is AH", Record(Byte(kVarW, 2), kOpXor, Byte(kVarW, 1), 1), 0x000055AA, 0, 0, 0x0000FFAA,
     0, 0},
    {"byte 3 by meaning", Record(Byte(kVarA, 3), kOpMove, Byte(kVarB, 4), 1), 0, 0, 0x7F000000, 0,
     0x007F0000, 0x7F000000},
    {"not 4", Record(Reg(kVarA), kOpNot, Empty(), 4), 0, 0x0F0F0000, 0, 0, 0xF0F0FFFF, 0},
    {"not 2", Record(Reg(kVarA), kOpNot, Empty(), 2), 0, 0x0F0F0000, 0, 0, 0x0F0FFFFF, 0},
    {"not byte 2", Record(Byte(kVarA, 2), kOpNot, Empty(), 1), 0, 0x0F0F0000, 0, 0, 0x0F0FFF00, 0},
    {"rotate swaps the halves", Record(Reg(kVarA), kOpRotate, Empty(), 4), 0, 0x12345678, 0, 0, 0x56781234, 0},
    {"constant 0", Record(Reg(kVarA), kOpMove, Zero(), 4), 0, 0x12345678, 0, 0, 0, 0},
    {"all ones at 2", Record(Reg(kVarA), kOpMove, Ones(), 2), 0, 0x12345678, 0, 0, 0x1234FFFF, 0},
    {"all ones at 1 with a part on the constant", Record(Byte(kVarA, 2), kOpMove, Byte(kVarOnes, 1), 1), 0,
     0x12345678, 0, 0, 0x1234FF78, 0},
    {"add all ones subtracts one", Record(Reg(kVarA), kOpAdd, Ones(), 4), 0, 10, 0, 0, 9, 0},
    {"sub all ones at 1 adds one", Record(Byte(kVarA, 1), kOpSub, Ones(), 1), 0, 0x100, 0, 0, 0x101, 0},
    {"and all ones at 2 keeps", Record(Reg(kVarA), kOpAnd, Ones(), 2), 0, 0x12345678, 0, 0, 0x12345678, 0},
    // The carry out of the low byte shows that all 32 bits of S move.
    {"pointer advance by 1 ignores the parts", Record(Byte(kVarS, 1), kOpAdd, Byte(0, 1), 1), 0, 0, 0, 0, 0, 0,
     0x10FF, 0x1100},
    {"width 1 without a part is the low byte", Record(Reg(kVarA), kOpAdd, Reg(kVarB), 1), 0, 0x000001FF, 1,
     0, 0x00000100, 1},
};
