// The handlers of the portable engine and how an operation picks one. The
// common shapes, all 32 bits wide on whole registers, have a handler for
// every operator and register, so that a handler names its registers
// directly and the run loop can keep the seven variables in processor
// registers:
//   register-register   W = B, A ^= W, C += A, ...   (operators 0..5)
//   register-memory     W = [S], A += [D], ...        (through D, S or T)
//   register-immediate  A = 0, B -= all ones, S += 4  (constants, advances)
//   NOT and rotation of a whole register
// Everything else (widths 1 and 2, byte parts, stores, indexed memory) runs
// through the general handler.
#pragma once

#include <stdint.h>

#include "compiler/op_record.h"

// Registers in variable order, W = 1 to C = 7; the pointers D, S, T.
constexpr uint32_t kRegisterCount = 7;
constexpr uint32_t kPointerCount = 3;
constexpr uint32_t kTwoOperandOperators = 6;  // move, and, or, xor, add, sub

enum : uint16_t {
    kHandlerEndOfStep = 0,
    kHandlerGeneral = 1,
    kHandlerRegReg = 2,
    kHandlerRegMem = kHandlerRegReg + kTwoOperandOperators * kRegisterCount * kRegisterCount,
    kHandlerRegImm = kHandlerRegMem + kTwoOperandOperators * kRegisterCount * kPointerCount,
    kHandlerNot = kHandlerRegImm + kTwoOperandOperators * kRegisterCount,
    kHandlerRotate = kHandlerNot + kRegisterCount,
    kHandlerCount = kHandlerRotate + kRegisterCount,
};

// dst and src are variable numbers 1..7, pointer 2..4 (D, S, T), op 0..5.
inline uint16_t RegRegHandler(uint32_t op, uint32_t dst, uint32_t src) {
    return uint16_t(kHandlerRegReg + (op * kRegisterCount + dst - 1) * kRegisterCount + src - 1);
}
inline uint16_t RegMemHandler(uint32_t op, uint32_t dst, uint32_t pointer) {
    return uint16_t(kHandlerRegMem + (op * kRegisterCount + dst - 1) * kPointerCount + pointer - kVarD);
}
inline uint16_t RegImmHandler(uint32_t op, uint32_t dst) {
    return uint16_t(kHandlerRegImm + op * kRegisterCount + dst - 1);
}
inline uint16_t NotHandler(uint32_t dst) { return uint16_t(kHandlerNot + dst - 1); }
inline uint16_t RotateHandler(uint32_t dst) { return uint16_t(kHandlerRotate + dst - 1); }

// The handlers' labels are generated in exactly this order: operators by
// number, then registers by variable number (W D S T A B C), then the source
// register or pointer.
#define PORTABLE_OPERATORS(M, ...) \
    M(Move, __VA_ARGS__) M(And, __VA_ARGS__) M(Or, __VA_ARGS__) M(Xor, __VA_ARGS__) M(Add, __VA_ARGS__) M(Sub, __VA_ARGS__)
#define PORTABLE_DESTINATIONS(M, ...) \
    M(__VA_ARGS__, W) M(__VA_ARGS__, D) M(__VA_ARGS__, S) M(__VA_ARGS__, T) M(__VA_ARGS__, A) M(__VA_ARGS__, B) M(__VA_ARGS__, C)
#define PORTABLE_SOURCES(M, ...) \
    M(__VA_ARGS__, W) M(__VA_ARGS__, D) M(__VA_ARGS__, S) M(__VA_ARGS__, T) M(__VA_ARGS__, A) M(__VA_ARGS__, B) M(__VA_ARGS__, C)
#define PORTABLE_POINTERS(M, ...) M(__VA_ARGS__, D) M(__VA_ARGS__, S) M(__VA_ARGS__, T)

// What each operator does to a 32-bit destination.
#define PORTABLE_APPLY_Move(d, v) d = (v)
#define PORTABLE_APPLY_And(d, v) d &= (v)
#define PORTABLE_APPLY_Or(d, v) d |= (v)
#define PORTABLE_APPLY_Xor(d, v) d ^= (v)
#define PORTABLE_APPLY_Add(d, v) d += (v)
#define PORTABLE_APPLY_Sub(d, v) d -= (v)
