// The instruction-level part of the block runner: EnterHashProgram loads the
// formula's variables into their registers and jumps into the init image;
// BlockStub, where every step image's tail jump lands, counts the blocks
// down and either starts the next block or leaves through the exit.
//
// While the images run, the stack holds the run state (read by BlockStub):
//
//   [esp+0]   entry address (the init image)
//   [esp+4]   blocks still to run
//   [esp+8]   strideS
//   [esp+12]  strideD
//   [esp+16]  the RunParams address, for the exit
//   [esp+20]  the caller's edi, esi, ebx, ebp, then its return address
//
// The generated code uses no stack, so esp stays on the run state throughout.
// Which register holds which variable comes from compiler/registers.h, the
// one table that the encoder uses too.

#include "compiler/registers.h"
#include "program/runner.h"

// i386 Windows prefixes C symbols with an underscore; ELF does not.
#define JOIN_(a, b) a##b
#define JOIN(a, b) JOIN_(a, b)
#define SYMBOL(name) JOIN(__USER_LABEL_PREFIX__, name)

#define W REGISTER_OF_W
#define D REGISTER_OF_D
#define S REGISTER_OF_S
#define T REGISTER_OF_T
#define A REGISTER_OF_A
#define B REGISTER_OF_B
#define C REGISTER_OF_C

        .intel_syntax noprefix
        .text

// int EnterHashProgram(HashProgram* program, RunParams* params), cdecl.
// RunHashProgram has aimed the tail jumps and checked the counts.
        .globl SYMBOL(EnterHashProgram)
#ifdef __ELF__
        .hidden SYMBOL(EnterHashProgram)
        .type SYMBOL(EnterHashProgram), @function
#endif
        .p2align 4
SYMBOL(EnterHashProgram):
        push    ebp
        push    ebx
        push    esi
        push    edi
        // Arguments, past the four saved registers and the return address.
        // W holds no defined value on entry and C is loaded last, so their
        // registers carry the two pointers while the run state is built.
        mov     C, dword ptr [esp + 20]             // program
        mov     W, dword ptr [esp + 24]             // params
        push    W
        push    dword ptr [W + PARAMS_STRIDE_D]
        push    dword ptr [W + PARAMS_STRIDE_S]
        push    dword ptr [W + PARAMS_BLOCK_COUNT]
        push    dword ptr [C + PROGRAM_ENTRY]
        mov     D, dword ptr [W + PARAMS_VAR_D]
        mov     S, dword ptr [W + PARAMS_VAR_S]
        mov     T, dword ptr [W + PARAMS_VAR_T]
        mov     A, dword ptr [W + PARAMS_VAR_A]
        mov     B, dword ptr [W + PARAMS_VAR_B]
        mov     C, dword ptr [W + PARAMS_VAR_C]
        jmp     dword ptr [esp + RUN_STATE_ENTRY]
#ifdef __ELF__
        .size SYMBOL(EnterHashProgram), . - SYMBOL(EnterHashProgram)
#endif

// The target of every step image's tail jump; never called.
        .globl SYMBOL(BlockStub)
#ifdef __ELF__
        .hidden SYMBOL(BlockStub)
        .type SYMBOL(BlockStub), @function
#endif
        .p2align 4
SYMBOL(BlockStub):
        dec     dword ptr [esp + RUN_STATE_BLOCKS_LEFT]
        jz      LeaveHashProgram
        add     S, dword ptr [esp + RUN_STATE_STRIDE_S]
        add     D, dword ptr [esp + RUN_STATE_STRIDE_D]
        jmp     dword ptr [esp + RUN_STATE_ENTRY]

// The exit: drop the run state, hand A, B and C back (C before ebx is
// restored, since C lives there), restore the caller's registers, return 1.
LeaveHashProgram:
        mov     W, dword ptr [esp + RUN_STATE_PARAMS]
        add     esp, RUN_STATE_SIZE
        mov     dword ptr [W + PARAMS_VAR_A], A
        mov     dword ptr [W + PARAMS_VAR_B], B
        mov     dword ptr [W + PARAMS_VAR_C], C
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        mov     eax, 1
        ret
#ifdef __ELF__
        .size SYMBOL(BlockStub), . - SYMBOL(BlockStub)
        .section .note.GNU-stack, "", @progbits
#endif
