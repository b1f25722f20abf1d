// A 64-bit System V caller that checks what the runner hands back: it loads
// distinctive values into the registers that the convention preserves (rbx,
// rbp, r12 to r15), calls the runner through a pointer, and reports which of
// them (and the stack pointer) came back different.
//
// uint32_t CallWithMarkedRegisters(RunFunction run, HashProgram* program,
//                                  RunParams* params, int* resultOut)
// arguments in rdi, rsi, rdx, rcx; returns a mask: 1 rbx, 8 rbp, 16 rsp,
// 32 r12, 64 r13, 128 r14, 256 r15; 0 when all came back.

#include "register_marks.h"
#include "register_checks.inc"

        .intel_syntax noprefix
        .text
        .globl CallWithMarkedRegisters
        .type CallWithMarkedRegisters, @function
        .p2align 4
CallWithMarkedRegisters:
        push    rbp
        push    rbx
        push    r12
        push    r13
        push    r14
        push    r15
        push    rcx                             // resultOut
        // The stack pointer as it must come back, in the slot it points at;
        // 16 bytes keep the call aligned to 16 as the convention wants.
        sub     rsp, 16
        mov     qword ptr [rsp], rsp
        mov     rax, rdi                        // run
        mov     rdi, rsi                        // program
        mov     rsi, rdx                        // params
        movabs  rbx, MARK_RBX
        movabs  rbp, MARK_RBP
        movabs  r12, MARK_R12
        movabs  r13, MARK_R13
        movabs  r14, MARK_R14
        movabs  r15, MARK_R15
        call    rax
        mov     edx, eax                        // the runner's result
        xor     eax, eax
        CHECK_MARK rbx, MARK_RBX, CHANGED_EBX
        CHECK_MARK rbp, MARK_RBP, CHANGED_EBP
        CHECK_MARK r12, MARK_R12, CHANGED_R12
        CHECK_MARK r13, MARK_R13, CHANGED_R13
        CHECK_MARK r14, MARK_R14, CHANGED_R14
        CHECK_MARK r15, MARK_R15, CHANGED_R15
        cmp     rsp, qword ptr [rsp]
        je      HarnessDone
        or      eax, CHANGED_ESP
HarnessDone:
        add     rsp, 16
        pop     rcx
        mov     dword ptr [rcx], edx
        pop     r15
        pop     r14
        pop     r13
        pop     r12
        pop     rbx
        pop     rbp
        ret
        .size CallWithMarkedRegisters, . - CallWithMarkedRegisters
        .section .note.GNU-stack, "", @progbits
