// The one table of which processor register holds each formula variable.
// Everything that names a register by number (the encoder, the tests) reads
// it from here; the runner's assembly uses the names in registers.h, which
// say the same.
#include "compiler/registers.h"

namespace {

// The processor's numbers of the 32-bit registers, as the ModR/M and SIB
// bytes encode them.
enum : uint8_t {
    kEax = 0,
    kEcx = 1,
    kEdx = 2,
    kEbx = 3,
    kNoIndex = 4,  // the number of ESP, which in an SIB index field means none
    kEbp = 5,
    kEsi = 6,
    kEdi = 7,
};

// The processor's numbers of the 8-bit registers: the low byte of EAX, ECX,
// EDX and EBX, then the byte above it.
enum : uint8_t {
    kAl = 0,
    kCl = 1,
    kDl = 2,
    kBl = 3,
    kAh = 4,
    kCh = 5,
    kDh = 6,
    kBh = 7,
};

}  // namespace

// Indexed by variable number: none, W, D, S, T, A, B, C, the two constants.
// Variable 0 stands only in the index field of an SIB byte, where it means
// no index; the constants never stand in a register field.
const uint8_t registerNumber[10] = {
    kNoIndex, kEax, kEdi, kEsi, kEbp, kEcx, kEdx, kEbx, 0, 0,
};

// Indexed by variable number and part (0, 1 or 2). Part 1 is the least
// significant byte and part 2 the one above it, so byte 2 of A is CH. Only
// W, A, B and C have byte registers; D, S and T do not (their low bytes have
// no 8-bit name in 32-bit code).
const uint8_t byteRegisterNumber[10][3] = {
    {kNoByteRegister, kNoByteRegister, kNoByteRegister},  // none
    {kNoByteRegister, kAl, kAh},                          // W
    {kNoByteRegister, kNoByteRegister, kNoByteRegister},  // D
    {kNoByteRegister, kNoByteRegister, kNoByteRegister},  // S
    {kNoByteRegister, kNoByteRegister, kNoByteRegister},  // T
    {kNoByteRegister, kCl, kCh},                          // A
    {kNoByteRegister, kDl, kDh},                          // B
    {kNoByteRegister, kBl, kBh},                          // C
    {kNoByteRegister, kNoByteRegister, kNoByteRegister},  // constant 0
    {kNoByteRegister, kNoByteRegister, kNoByteRegister},  // all ones
};
