// The values that the register harness (register_harness.S) loads before it
// calls the runner, and the C++ view of the harness.
#pragma once

#define MARK_EBX 0x0B0B1001
#define MARK_ESI 0x05151002
#define MARK_EDI 0x0ED11003
#define MARK_EBP 0x0EB91004

#ifndef __ASSEMBLER__
#include <stdint.h>

#include "program/hash_program.h"

enum : uint32_t {
    kChangedEbx = 1,
    kChangedEsi = 2,
    kChangedEdi = 4,
    kChangedEbp = 8,
    kChangedEsp = 16,
};

typedef int (*RunFunction)(HashProgram* program, RunParams* params);
extern "C" uint32_t CallWithMarkedRegisters(RunFunction run, HashProgram* program, RunParams* params,
                                            int* resultOut);
#endif
