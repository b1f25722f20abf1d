// The values that the register harness (register_harness_x86.S, or in the
// 64-bit Linux build register_harness_sysv64.S) loads before it calls the
// runner, and the C++ view of the harness.
#pragma once

// 32-bit: the registers that cdecl preserves.
#define MARK_EBX 0x0B0B1001
#define MARK_ESI 0x05151002
#define MARK_EDI 0x0ED11003
#define MARK_EBP 0x0EB91004

// 64-bit System V: rbx, rbp and r12 to r15. Each mark has both halves
// nonzero, so that a runner which gives back only the lower half (a 32-bit
// move into ebx clears the upper one) is caught.
#define MARK_RBX 0x1B1B00010B0B1001
#define MARK_RBP 0x1EB900020EB91004
#define MARK_R12 0x1212000312121212
#define MARK_R13 0x1313000413131313
#define MARK_R14 0x1414000514141414
#define MARK_R15 0x1515000615151515

// The bits of the harnesses' mask: which register came back different. The
// 64-bit harnesses report rbx, rsi, rdi, rbp and the stack pointer under the
// 32-bit names and r12 to r15 in bits of their own.
#define CHANGED_EBX 1
#define CHANGED_ESI 2
#define CHANGED_EDI 4
#define CHANGED_EBP 8
#define CHANGED_ESP 16
#define CHANGED_R12 32
#define CHANGED_R13 64
#define CHANGED_R14 128
#define CHANGED_R15 256

#ifndef __ASSEMBLER__
#include <stdint.h>

#include "program/hash_program.h"

enum : uint32_t {
    kChangedEbx = CHANGED_EBX,
    kChangedEsi = CHANGED_ESI,
    kChangedEdi = CHANGED_EDI,
    kChangedEbp = CHANGED_EBP,
    kChangedEsp = CHANGED_ESP,
    kChangedR12 = CHANGED_R12,
    kChangedR13 = CHANGED_R13,
    kChangedR14 = CHANGED_R14,
    kChangedR15 = CHANGED_R15,
};

typedef int (*RunFunction)(HashProgram* program, RunParams* params);
extern "C" uint32_t CallWithMarkedRegisters(RunFunction run, HashProgram* program, RunParams* params,
                                            int* resultOut);
#endif
