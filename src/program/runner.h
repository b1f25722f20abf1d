// The interface of the runner's assembly (runner.S). The assembler cannot see
// the C++ records, so the byte offsets it reads live here once, and run.cpp
// checks them against HashProgram and RunParams with static_assert.
#pragma once

// HashProgram: entry follows nextProgram, flags and cachedStepsPerBlock, so
// it moves with the pointer size (of any processor: run.cpp checks it on
// every build, those without a runner too).
#if __SIZEOF_POINTER__ == 8
#define PROGRAM_ENTRY 16
#else
#define PROGRAM_ENTRY 12
#endif

// RunParams
#define PARAMS_BLOCK_COUNT 12
#define PARAMS_STRIDE_D 16
#define PARAMS_STRIDE_S 20
#define PARAMS_VAR_D 24
#define PARAMS_VAR_S 28
#define PARAMS_VAR_T 32
#define PARAMS_VAR_A 36
#define PARAMS_VAR_B 40
#define PARAMS_VAR_C 44

// The run state at the top of the stack while the images run, and the
// parameter block's address kept just beyond it for the exit. The 64-bit
// runners keep the same four values in the same order in 8-byte slots (the
// stack's own width; the count and the strides use the low 4 bytes of theirs).
#if defined(__x86_64__)
#define RUN_STATE_ENTRY 0
#define RUN_STATE_BLOCKS_LEFT 8
#define RUN_STATE_STRIDE_S 16
#define RUN_STATE_STRIDE_D 24
#define RUN_STATE_PARAMS 32
#define RUN_STATE_SIZE 40
#else
#define RUN_STATE_ENTRY 0
#define RUN_STATE_BLOCKS_LEFT 4
#define RUN_STATE_STRIDE_S 8
#define RUN_STATE_STRIDE_D 12
#define RUN_STATE_PARAMS 16
#define RUN_STATE_SIZE 20
#endif

#ifndef __ASSEMBLER__
#include "program/hash_program.h"

// Saves the registers that the caller's convention preserves (32-bit: ebx,
// esi, edi, ebp; System V x86-64: rbx, rbp; Windows x64: rbx, rbp, rsi, rdi),
// places the run state, loads D, S, T, A, B and C from params and jumps to
// program->entry; returns 1 through the exit once BlockStub has counted
// params->blockCount blocks. The tail jumps must be aimed and blockCount at
// least 1.
extern "C" int EnterHashProgram(HashProgram* program, RunParams* params);
// Where every step image's tail jump leads (in the 64-bit builds through the
// stub jump behind the image, stub_jump.h). Not a function: only its address
// is used.
extern "C" void BlockStub();
#endif
