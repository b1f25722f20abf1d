// Which processor register holds each formula variable. This header is the
// one place that says so: the encoder uses the numbers, and the runner's
// assembly (which includes this header) uses the names.
//
//   variable   W    D    S    T    A    B    C
//   register   eax  edi  esi  ebp  ecx  edx  ebx
#pragma once

#define REGISTER_OF_W eax
#define REGISTER_OF_D edi
#define REGISTER_OF_S esi
#define REGISTER_OF_T ebp
#define REGISTER_OF_A ecx
#define REGISTER_OF_B edx
#define REGISTER_OF_C ebx

#ifndef __ASSEMBLER__
#include <stdint.h>

// Processor number of the 32-bit register of each variable 0..9. Variable 0
// gives 4, which in the index field of an SIB byte means no index; the
// constants never stand in a register field.
extern const uint8_t registerNumber[10];
// Processor number of the byte register that holds byte part 1 or 2 of W, A,
// B or C; kNoByteRegister where there is none (D, S, T and the constants).
constexpr uint8_t kNoByteRegister = 0xFF;
extern const uint8_t byteRegisterNumber[10][3];
#endif
