// Small builders of operands and records, for the tests that make records
// by hand: Reg(kVarA) is A, Byte(kVarA, 2) is byte 2 of A, At(kVarS) the
// value at S, At(kVarS, kVarA) the value at S+A, Indexed(kVarA, kVarB) the
// value at A+B.
#pragma once

#include <stdint.h>

#include "compiler/op_record.h"

inline Operand Empty() { return Operand{0, 0, 0, 0}; }
inline Operand Reg(uint8_t var) { return Operand{var, 0, 0, 0}; }
inline Operand Byte(uint8_t var, uint8_t part) { return Operand{var, part, 0, 0}; }
// Memory through a pointer variable (D, S, T), optionally indexed.
inline Operand At(uint8_t var, uint8_t index = 0) { return Operand{var, 0, index, 1}; }
// Memory at the sum of a value variable (W, A, B, C) and an index.
inline Operand Indexed(uint8_t var, uint8_t index) { return Operand{var, 0, index, 0}; }
inline Operand Zero() { return Operand{kVarZero, 0, 0, 0}; }
inline Operand Ones() { return Operand{kVarOnes, 0, 0, 0}; }

inline OpRecord Record(Operand dst, uint32_t op, Operand src, int32_t size) {
    OpRecord r = {};
    r.dst = dst;
    r.src = src;
    r.op = op;
    r.size = size;
    return r;
}
inline OpRecord Advance(uint8_t pointer, int32_t amount) {
    return Record(Reg(pointer), kOpAdd, Empty(), amount);
}
inline OpRecord Rotation(uint8_t var) { return Record(Reg(var), kOpRotate, Empty(), 4); }
inline OpRecord Made(OpRecord r, uint32_t creation) {
    r.creation = creation;
    return r;
}
