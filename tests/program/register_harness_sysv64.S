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
        movabs  rcx, MARK_RBX
        cmp     rbx, rcx
        je      HarnessRbpCheck
        or      eax, 1
HarnessRbpCheck:
        movabs  rcx, MARK_RBP
        cmp     rbp, rcx
        je      HarnessR12Check
        or      eax, 8
HarnessR12Check:
        movabs  rcx, MARK_R12
        cmp     r12, rcx
        je      HarnessR13Check
        or      eax, 32
HarnessR13Check:
        movabs  rcx, MARK_R13
        cmp     r13, rcx
        je      HarnessR14Check
        or      eax, 64
HarnessR14Check:
        movabs  rcx, MARK_R14
        cmp     r14, rcx
        je      HarnessR15Check
        or      eax, 128
HarnessR15Check:
        movabs  rcx, MARK_R15
        cmp     r15, rcx
        je      HarnessRspCheck
        or      eax, 256
HarnessRspCheck:
        cmp     rsp, qword ptr [rsp]
        je      HarnessDone
        or      eax, 16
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
