// The instruction-level part of the block runner for 64-bit System V hosts
// (Linux x86-64). The generated code is the 32-bit build's, byte for byte: it
// runs unchanged in 64-bit mode because every 32-bit operation on a register
// clears the register's upper half. So S, D, T, A, B and C are loaded here
// with 32-bit moves, BlockStub adds the strides with 32-bit additions, and
// every address that the code forms through S, D or T is a zero-extended
// 32-bit value (run.cpp says why that keeps the reads below 4 GiB).
//
// While the images run, the stack holds the run state (read by BlockStub),
// in 8-byte slots, the count and the strides in the low 4 bytes of theirs:
//
//   [rsp+0]   entry address (the init image)
//   [rsp+8]   blocks still to run
//   [rsp+16]  strideS (zero-extended; only its low 32 bits are added)
//   [rsp+24]  strideD
//   [rsp+32]  the RunParams address, for the exit
//   [rsp+40]  the caller's rbx, rbp, then its return address
//
// System V preserves rbx, rbp and r12 to r15 for the caller. The generated
// code writes only eax, ebx, ecx, edx, esi, edi and ebp (the encoder emits no
// REX prefix, so r8 to r15 are out of its reach): rbx and rbp are saved here,
// r12 to r15 are never touched, and r8 carries the pointers of this file.

#include "compiler/registers.h"
#include "program/runner.h"

#define D REGISTER_OF_D
#define S REGISTER_OF_S
#define T REGISTER_OF_T
#define A REGISTER_OF_A
#define B REGISTER_OF_B
#define C REGISTER_OF_C

        .intel_syntax noprefix
        .text

// int EnterHashProgram(HashProgram* program, RunParams* params): program in
// rdi, params in rsi. RunHashProgram has aimed the tail jumps and checked
// the counts and the images' placement.
        .globl EnterHashProgram
        .hidden EnterHashProgram
        .type EnterHashProgram, @function
        .p2align 4
EnterHashProgram:
        push    rbp
        push    rbx
        mov     r8, rsi                             // params
        push    r8
        mov     r9d, dword ptr [r8 + PARAMS_STRIDE_D]
        push    r9
        mov     r9d, dword ptr [r8 + PARAMS_STRIDE_S]
        push    r9
        mov     r9d, dword ptr [r8 + PARAMS_BLOCK_COUNT]
        push    r9
        push    qword ptr [rdi + PROGRAM_ENTRY]
        // 32-bit loads: the upper halves of the registers become 0.
        mov     D, dword ptr [r8 + PARAMS_VAR_D]
        mov     S, dword ptr [r8 + PARAMS_VAR_S]
        mov     T, dword ptr [r8 + PARAMS_VAR_T]
        mov     A, dword ptr [r8 + PARAMS_VAR_A]
        mov     B, dword ptr [r8 + PARAMS_VAR_B]
        mov     C, dword ptr [r8 + PARAMS_VAR_C]
        jmp     qword ptr [rsp + RUN_STATE_ENTRY]
        .size EnterHashProgram, . - EnterHashProgram

// Reached from every step image's stub jump; never called.
        .globl BlockStub
        .hidden BlockStub
        .type BlockStub, @function
        .p2align 4
BlockStub:
        dec     dword ptr [rsp + RUN_STATE_BLOCKS_LEFT]
        jz      LeaveHashProgram
        // 32-bit additions: S and D wrap modulo 2^32 as in the 32-bit build,
        // and their upper halves stay 0.
        add     S, dword ptr [rsp + RUN_STATE_STRIDE_S]
        add     D, dword ptr [rsp + RUN_STATE_STRIDE_D]
        jmp     qword ptr [rsp + RUN_STATE_ENTRY]

// The exit: drop the run state, hand A, B and C back (C before rbx is
// restored, since C lives in its lower half), restore rbx and rbp, return 1.
LeaveHashProgram:
        mov     r8, qword ptr [rsp + RUN_STATE_PARAMS]
        add     rsp, RUN_STATE_SIZE
        mov     dword ptr [r8 + PARAMS_VAR_A], A
        mov     dword ptr [r8 + PARAMS_VAR_B], B
        mov     dword ptr [r8 + PARAMS_VAR_C], C
        pop     rbx
        pop     rbp
        mov     eax, 1
        ret
        .size BlockStub, . - BlockStub
        .section .note.GNU-stack, "", @progbits
