// The handlers of the portable engine and how an operation picks one. The
// common shapes, all 32 bits wide on whole registers, have a handler for
// every operator and register, so that a handler names its registers
// directly and the run loop can keep the seven variables in processor
// registers:
//   register-register   W = B, A ^= W, C += A, ...   (operators 0..5)
//   register-memory     W = [S], A += [D], ...        (through D, S or T)
//   the same followed by the advance of its pointer: W = [S]; S += 4
//   register-immediate  A = 0, B -= all ones, S += 4  (constants, advances)
//   NOT and rotation of a whole register
//   two xors, additions or subtractions into A, B, C in a row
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
    kHandlerRegMemAdvance = kHandlerRegMem + kTwoOperandOperators * kRegisterCount * kPointerCount,
    kHandlerRegImm = kHandlerRegMemAdvance + kTwoOperandOperators * kRegisterCount * kPointerCount,
    kHandlerNot = kHandlerRegImm + kTwoOperandOperators * kRegisterCount,
    kHandlerRotate = kHandlerNot + kRegisterCount,
    kHandlerPair = kHandlerRotate + kRegisterCount,
    kHandlerCount = kHandlerPair + 36 * 36,
};

// dst and src are variable numbers 1..7, pointer 2..4 (D, S, T), op 0..5.
inline uint16_t RegRegHandler(uint32_t op, uint32_t dst, uint32_t src) {
    return uint16_t(kHandlerRegReg + (op * kRegisterCount + dst - 1) * kRegisterCount + src - 1);
}
inline uint16_t RegMemHandler(uint32_t op, uint32_t dst, uint32_t pointer) {
    return uint16_t(kHandlerRegMem + (op * kRegisterCount + dst - 1) * kPointerCount + pointer - kVarD);
}
// A register-memory operation and the advance of its pointer behind it, in
// one handler ("W = [S]" and "S += 4").
inline uint16_t RegMemAdvanceHandler(uint32_t op, uint32_t dst, uint32_t pointer) {
    return uint16_t(kHandlerRegMemAdvance + (op * kRegisterCount + dst - 1) * kPointerCount + pointer - kVarD);
}
inline uint16_t RegImmHandler(uint32_t op, uint32_t dst) {
    return uint16_t(kHandlerRegImm + op * kRegisterCount + dst - 1);
}
inline uint16_t NotHandler(uint32_t dst) { return uint16_t(kHandlerNot + dst - 1); }
inline uint16_t RotateHandler(uint32_t dst) { return uint16_t(kHandlerRotate + dst - 1); }

// Two register-register operations in a row, each an xor, an addition or a
// subtraction into A, B or C from W, A, B or C ("B -= C" then "A ^= W"), are
// joined into one pair: the usual body of a step, whose dispatch then costs
// half. A pair whose halves both read another register than they write has a
// handler of its own (27 x 27 of them); a pair with a half such as "A += A"
// runs as its two halves' register-register handlers. (Every handler more
// costs the compiler time over all the others it may jump to: the 36 x 36
// pairs took it 15 s and more.)
constexpr uint32_t kPairOperators = 3;
constexpr uint32_t kPairDestinations = 3;
constexpr uint32_t kPairSources = 4;
constexpr uint32_t kPairHalves = kPairOperators * kPairDestinations * kPairSources;  // 36
constexpr uint32_t kPairHalvesWithHandlers = kPairOperators * kPairDestinations * (kPairSources - 1);  // 27

// The place of an operator (xor, add, sub), of a destination (A, B, C) and
// of a source (W, A, B, C) among those of the pairs; -1 for the others.
inline int PairOperatorIndex(uint32_t op) {
    return op == kOpXor ? 0 : op == kOpAdd ? 1 : op == kOpSub ? 2 : -1;
}
inline int PairDestinationIndex(uint32_t var) { return var >= kVarA && var <= kVarC ? int(var - kVarA) : -1; }
inline int PairSourceIndex(uint32_t var) {
    return var == kVarW ? 0 : var >= kVarA && var <= kVarC ? int(var - kVarA + 1) : -1;
}
// The index of one operation among the halves, from the places above.
inline uint32_t PairHalf(uint32_t op, uint32_t dst, uint32_t src) {
    return (op * kPairDestinations + dst) * kPairSources + src;
}
inline uint16_t PairHandler(uint32_t first, uint32_t second) {
    return uint16_t(kHandlerPair + first * kPairHalves + second);
}

// The register-register handler that runs one half alone.
inline uint16_t PairHalfRegRegHandler(uint32_t half) {
    static const uint8_t kOperators[kPairOperators] = {kOpXor, kOpAdd, kOpSub};
    uint32_t src = half % kPairSources;
    uint32_t dst = half / kPairSources % kPairDestinations;
    uint32_t op = half / kPairSources / kPairDestinations;
    return RegRegHandler(kOperators[op], kVarA + dst, src == 0 ? uint32_t(kVarW) : kVarA + src - 1);
}

// The place of a half among those that pair handlers are generated for
// (PORTABLE_PAIRS' order: the sources skip the destination); -1 for a half
// that reads the register it writes.
inline int PairHalfWithHandler(uint32_t half) {
    uint32_t src = half % kPairSources;
    uint32_t operatorAndDst = half / kPairSources;
    uint32_t ownSource = operatorAndDst % kPairDestinations + 1;
    if (src == ownSource) return -1;
    return int(operatorAndDst * (kPairSources - 1) + (src < ownSource ? src : src - 1));
}

// The pairs that have handlers, in the order of PairHalfWithHandler:
// F(op1, d1, s1, op2, d2, s2) for every first operation, and within it every
// second one. The lists come twice, as a macro does not expand inside itself.
#define PORTABLE_PAIR_OPERATORS_1(M, ...) M(__VA_ARGS__, Xor) M(__VA_ARGS__, Add) M(__VA_ARGS__, Sub)
#define PORTABLE_PAIR_OPERATORS_2(M, ...) M(__VA_ARGS__, Xor) M(__VA_ARGS__, Add) M(__VA_ARGS__, Sub)
#define PORTABLE_PAIR_DESTINATIONS_1(M, ...) M(__VA_ARGS__, A) M(__VA_ARGS__, B) M(__VA_ARGS__, C)
#define PORTABLE_PAIR_DESTINATIONS_2(M, ...) M(__VA_ARGS__, A) M(__VA_ARGS__, B) M(__VA_ARGS__, C)
#define PORTABLE_PAIR_SOURCES_1_A(M, ...) M(__VA_ARGS__, W) M(__VA_ARGS__, B) M(__VA_ARGS__, C)
#define PORTABLE_PAIR_SOURCES_1_B(M, ...) M(__VA_ARGS__, W) M(__VA_ARGS__, A) M(__VA_ARGS__, C)
#define PORTABLE_PAIR_SOURCES_1_C(M, ...) M(__VA_ARGS__, W) M(__VA_ARGS__, A) M(__VA_ARGS__, B)
#define PORTABLE_PAIR_SOURCES_2_A(M, ...) M(__VA_ARGS__, W) M(__VA_ARGS__, B) M(__VA_ARGS__, C)
#define PORTABLE_PAIR_SOURCES_2_B(M, ...) M(__VA_ARGS__, W) M(__VA_ARGS__, A) M(__VA_ARGS__, C)
#define PORTABLE_PAIR_SOURCES_2_C(M, ...) M(__VA_ARGS__, W) M(__VA_ARGS__, A) M(__VA_ARGS__, B)
#define PORTABLE_PAIR_LEVEL_6(F, o1, d1, s1, o2, d2, s2) F(o1, d1, s1, o2, d2, s2)
#define PORTABLE_PAIR_LEVEL_5(F, o1, d1, s1, o2, d2) PORTABLE_PAIR_SOURCES_2_##d2(PORTABLE_PAIR_LEVEL_6, F, o1, d1, s1, o2, d2)
#define PORTABLE_PAIR_LEVEL_4(F, o1, d1, s1, o2) PORTABLE_PAIR_DESTINATIONS_2(PORTABLE_PAIR_LEVEL_5, F, o1, d1, s1, o2)
#define PORTABLE_PAIR_LEVEL_3(F, o1, d1, s1) PORTABLE_PAIR_OPERATORS_2(PORTABLE_PAIR_LEVEL_4, F, o1, d1, s1)
#define PORTABLE_PAIR_LEVEL_2(F, o1, d1) PORTABLE_PAIR_SOURCES_1_##d1(PORTABLE_PAIR_LEVEL_3, F, o1, d1)
#define PORTABLE_PAIR_LEVEL_1(F, o1) PORTABLE_PAIR_DESTINATIONS_1(PORTABLE_PAIR_LEVEL_2, F, o1)
#define PORTABLE_PAIRS(F) PORTABLE_PAIR_OPERATORS_1(PORTABLE_PAIR_LEVEL_1, F)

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
