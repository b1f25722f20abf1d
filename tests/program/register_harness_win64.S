// A 64-bit Windows caller that checks what the runner hands back: it loads
// distinctive values into the registers that the Windows x64 convention
// preserves (rbx, rbp, rsi, rdi, r12 to r15), calls the runner through a
// pointer as the convention wants it called (the stack aligned to 16 and 32
// bytes of shadow space above the return address), and reports which of them
// (and the stack pointer) came back different.
//
// uint32_t CallWithMarkedRegisters(RunFunction run, HashProgram* program,
//                                  RunParams* params, int* resultOut)
// arguments in rcx, rdx, r8, r9; returns a mask: 1 rbx, 2 rsi, 4 rdi, 8 rbp,
// 16 rsp, 32 r12, 64 r13, 128 r14, 256 r15; 0 when all came back.

#include "register_marks.h"

// rsi and rdi, which only this convention preserves. Both halves nonzero, as
// the other marks, so that a runner which gives back only the lower half is
// caught.
#define MARK_RSI_WIN64 0x1515000705151002
#define MARK_RDI_WIN64 0x1ED100080ED11003

        .intel_syntax noprefix
        .text
        .globl CallWithMarkedRegisters
        .def CallWithMarkedRegisters; .scl 2; .type 32; .endef
        .p2align 4
CallWithMarkedRegisters:
        push    rbp
        push    rbx
        push    rsi
        push    rdi
        push    r12
        push    r13
        push    r14
        push    r15
        push    r9                              // resultOut
        // Nine pushes leave the stack aligned to 16. The stack pointer as it
        // must come back goes in the slot it points at (16 bytes keep the
        // alignment), then the shadow space for the call.
        sub     rsp, 16
        mov     qword ptr [rsp], rsp
        sub     rsp, 32
        mov     rax, rcx                        // run
        mov     rcx, rdx                        // program
        mov     rdx, r8                         // params
        movabs  rbx, MARK_RBX
        movabs  rbp, MARK_RBP
        movabs  rsi, MARK_RSI_WIN64
        movabs  rdi, MARK_RDI_WIN64
        movabs  r12, MARK_R12
        movabs  r13, MARK_R13
        movabs  r14, MARK_R14
        movabs  r15, MARK_R15
        call    rax
        add     rsp, 32
        mov     edx, eax                        // the runner's result
        xor     eax, eax
        movabs  rcx, MARK_RBX
        cmp     rbx, rcx
        je      HarnessRsiCheck
        or      eax, 1
HarnessRsiCheck:
        movabs  rcx, MARK_RSI_WIN64
        cmp     rsi, rcx
        je      HarnessRdiCheck
        or      eax, 2
HarnessRdiCheck:
        movabs  rcx, MARK_RDI_WIN64
        cmp     rdi, rcx
        je      HarnessRbpCheck
        or      eax, 4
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
        pop     rdi
        pop     rsi
        pop     rbx
        pop     rbp
        ret
