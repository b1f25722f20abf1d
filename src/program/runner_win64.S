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
// r8 and r9, which the convention lets a function change, carry the pointers
// of this file. Nothing here calls a function, so no shadow space is needed.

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
        push    r8
        mov     eax, dword ptr [r8 + PARAMS_STRIDE_D]
        push    rax
        mov     eax, dword ptr [r8 + PARAMS_STRIDE_S]
        push    rax
        mov     eax, dword ptr [r8 + PARAMS_BLOCK_COUNT]
        push    rax
        push    qword ptr [r9 + PROGRAM_ENTRY]
        // 32-bit loads: the upper halves of the registers become 0. W (eax)
        // holds no defined value on entry.
        mov     D, dword ptr [r8 + PARAMS_VAR_D]
        mov     S, dword ptr [r8 + PARAMS_VAR_S]
        mov     T, dword ptr [r8 + PARAMS_VAR_T]
        mov     A, dword ptr [r8 + PARAMS_VAR_A]
        mov     B, dword ptr [r8 + PARAMS_VAR_B]
        mov     C, dword ptr [r8 + PARAMS_VAR_C]
        jmp     qword ptr [rsp + RUN_STATE_ENTRY]

// Reached from every step image's stub jump; never called.
        .globl BlockStub
        .def BlockStub; .scl 2; .type 32; .endef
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
// restored, since C lives in its lower half), restore rdi, rsi, rbx and
// rbp, return 1.
LeaveHashProgram:
        mov     r8, qword ptr [rsp + RUN_STATE_PARAMS]
        add     rsp, RUN_STATE_SIZE
        mov     dword ptr [r8 + PARAMS_VAR_A], A
        mov     dword ptr [r8 + PARAMS_VAR_B], B
        mov     dword ptr [r8 + PARAMS_VAR_C], C
        pop     rdi
        pop     rsi
        pop     rbx
        pop     rbp
        mov     eax, 1
        ret
