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
// r12 to r15 are never touched, and r8 and r10 carry the pointers and
// counts of this file.

#include "compiler/registers.h"
#include "program/runner.h"
#include "program/runner_x64.inc"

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
        PUSH_RUN_STATE rdi, r8
        LOAD_VARIABLES r8
        jmp     qword ptr [rsp + RUN_STATE_ENTRY]
        .size EnterHashProgram, . - EnterHashProgram

// Reached from every step image's stub jump; never called.
        .globl BlockStub
        .hidden BlockStub
        .type BlockStub, @function
        .p2align 4
BlockStub:
        NEXT_BLOCK LeaveHashProgram

// The exit: drop the run state, hand A, B and C back (C before rbx is
// restored, since C lives in its lower half), restore rbx and rbp, return 1.
LeaveHashProgram:
        STORE_RESULTS
        pop     rbx
        pop     rbp
        mov     eax, 1
        ret
        .size BlockStub, . - BlockStub
        .section .note.GNU-stack, "", @progbits
