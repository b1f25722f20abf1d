// The instruction-level part of the block runner for 64-bit Windows hosts.
// The generated code is the 32-bit build's, byte for byte: it runs unchanged
// in 64-bit mode because every 32-bit operation on a register clears the
// register's upper half. So S, D, T, A, B and C are loaded here with 32-bit
// moves, BlockStub adds the strides with 32-bit additions, and every address
// that the code forms through S, D or T is a zero-extended 32-bit value
// (run.cpp says why that keeps the reads below 4 GiB).
//
// While the images run, the stack holds the run state (read by BlockStub),
// in 8-byte slots, the count and the strides in the low 4 bytes of theirs,
// laid out as in the System V runner (runner_sysv64.S):
//
//   [rsp+0]   entry address (the init image)
//   [rsp+8]   blocks still to run
//   [rsp+16]  strideS (zero-extended; only its low 32 bits are added)
//   [rsp+24]  strideD
//   [rsp+32]  the RunParams address, for the exit
//   [rsp+40]  the caller's rdi, rsi, rbx, rbp, then its return address
//
// The Windows x64 convention preserves rbx, rbp, rdi, rsi, r12 to r15 and
// xmm6 to xmm15 for the caller. The generated code writes only eax, ebx,
// ecx, edx, esi, edi and ebp (the encoder emits no REX prefix, so r8 to r15
// are out of its reach, and it has no vector instructions): rbx, rbp, rsi and
// rdi are saved here, r12 to r15 and the xmm registers are never touched, and
// r8, r9 and r10, which the convention lets a function change, carry the
// pointers and counts of this file. Nothing here calls a function, so no
// shadow space is needed.

#include "compiler/registers.h"
#include "program/runner.h"
#include "program/runner_x64.inc"

        .intel_syntax noprefix
        .text

// int EnterHashProgram(HashProgram* program, RunParams* params): program in
// rcx, params in rdx. Both registers hold variables once the run starts (A
// and B), so the pointers move to r8 and r9 first. RunHashProgram has aimed
// the tail jumps and checked the counts and the images' placement.
        .globl EnterHashProgram
        .def EnterHashProgram; .scl 2; .type 32; .endef
        .p2align 4
EnterHashProgram:
        push    rbp
        push    rbx
        push    rsi
        push    rdi
        mov     r8, rdx                             // params
        mov     r9, rcx                             // program
        PUSH_RUN_STATE r9, r8
        LOAD_VARIABLES r8
        jmp     qword ptr [rsp + RUN_STATE_ENTRY]

// Reached from every step image's stub jump; never called.
        .globl BlockStub
        .def BlockStub; .scl 2; .type 32; .endef
        .p2align 4
BlockStub:
        NEXT_BLOCK LeaveHashProgram

// The exit: drop the run state, hand A, B and C back (C before rbx is
// restored, since C lives in its lower half), restore rdi, rsi, rbx and
// rbp, return 1.
LeaveHashProgram:
        STORE_RESULTS
        pop     rdi
        pop     rsi
        pop     rbx
        pop     rbp
        mov     eax, 1
        ret
