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
#include "register_checks.inc"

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
        CHECK_MARK rbx, MARK_RBX, CHANGED_EBX
        CHECK_MARK rsi, MARK_RSI_WIN64, CHANGED_ESI
        CHECK_MARK rdi, MARK_RDI_WIN64, CHANGED_EDI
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
        pop     rdi
        pop     rsi
        pop     rbx
        pop     rbp
        ret
