// A caller that checks what the runner hands back: it loads distinctive
// values into the registers that the calling convention preserves, calls the
// runner through a pointer, and reports which of them (and the stack
// pointer) came back different.
//
// uint32_t CallWithMarkedRegisters(RunFunction run, HashProgram* program,
//                                  RunParams* params, int* resultOut)
// returns a mask: 1 ebx, 2 esi, 4 edi, 8 ebp, 16 esp; 0 when all came back.

#include "register_marks.h"

#define JOIN_(a, b) a##b
#define JOIN(a, b) JOIN_(a, b)
#define SYMBOL(name) JOIN(__USER_LABEL_PREFIX__, name)

        .intel_syntax noprefix
        .text
        .globl SYMBOL(CallWithMarkedRegisters)
        .p2align 4
SYMBOL(CallWithMarkedRegisters):
        push    ebp
        push    ebx
        push    esi
        push    edi
        mov     eax, dword ptr [esp + 20]       // run
        mov     ecx, dword ptr [esp + 24]       // program
        mov     edx, dword ptr [esp + 28]       // params
        // Keep the stack pointer as it must come back in the slot it points at.
        sub     esp, 4
        mov     dword ptr [esp], esp
        mov     ebx, MARK_EBX
        mov     esi, MARK_ESI
        mov     edi, MARK_EDI
        mov     ebp, MARK_EBP
        push    edx
        push    ecx
        call    eax
        add     esp, 8
        mov     edx, eax                        // the runner's result
        xor     eax, eax
        cmp     ebx, MARK_EBX
        je      HarnessEsiCheck
        or      eax, 1
HarnessEsiCheck:
        cmp     esi, MARK_ESI
        je      HarnessEdiCheck
        or      eax, 2
HarnessEdiCheck:
        cmp     edi, MARK_EDI
        je      HarnessEbpCheck
        or      eax, 4
HarnessEbpCheck:
        cmp     ebp, MARK_EBP
        je      HarnessEspCheck
        or      eax, 8
HarnessEspCheck:
        cmp     esp, dword ptr [esp]
        je      HarnessDone
        or      eax, 16
HarnessDone:
        add     esp, 4
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        mov     ecx, dword ptr [esp + 16]       // resultOut
        mov     dword ptr [ecx], edx
        ret

#ifdef __ELF__
        .section .note.GNU-stack, "", @progbits
#endif
