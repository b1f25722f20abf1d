// The interface of the runner's assembly (runner.S). The assembler cannot see
// the C++ records, so the byte offsets it reads live here once, and run.cpp
// checks them against HashProgram and RunParams with static_assert.
#pragma once

// HashProgram
#define PROGRAM_ENTRY 12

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
// parameter block's address kept just beyond it for the exit.
#define RUN_STATE_ENTRY 0
#define RUN_STATE_BLOCKS_LEFT 4
#define RUN_STATE_STRIDE_S 8
#define RUN_STATE_STRIDE_D 12
#define RUN_STATE_PARAMS 16
#define RUN_STATE_SIZE 20

#ifndef __ASSEMBLER__
#include "program/hash_program.h"

// Saves the caller's ebx, esi, edi and ebp, places the run state, loads D, S,
// T, A, B and C from params and jumps to program->entry; returns 1 through
// the exit once BlockStub has counted params->blockCount blocks. The tail
// jumps must be aimed and blockCount at least 1.
extern "C" int EnterHashProgram(HashProgram* program, RunParams* params);
// The target of every step image's tail jump. Not a function: only its
// address is used.
extern "C" void BlockStub();
#endif
