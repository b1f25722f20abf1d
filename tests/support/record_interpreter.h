// The tests' checking interpreter of final record lists: the independent
// model that the native code of the compiler is compared with. It runs a step
// block by block the way the block runner does, each record by what it means
// (engine/record_semantics.h).
#pragma once

#include <stdint.h>

#include "compiler/op_record.h"
#include "engine/record_semantics.h"
#include "engine/run_params.h"

// Runs a step like the block runner: D, S, T, A, B and C from params; each
// block sets W to 0, runs the step stepsPerBlock times, and all blocks but
// the last are followed by strideS added to S and strideD added to D. A
// blockCount of 0 runs nothing; a stepsPerBlock greater than copies is
// refused. 1 with varA, varB and varC written back; 0 with fault filled and
// params untouched (memory may hold the writes made before the fault).
int InterpretRun(const OpRecord* step, uint32_t stepCount, uint32_t copies, RunParams* params,
                 InterpreterMemory* memory, InterpreterFault* fault);

// Copies the records of a linked list (head first) into an array of at most
// capacity records; the count, or capacity + 1 when the list is longer.
uint32_t CopyRecordList(const OpRecord* head, OpRecord* out, uint32_t capacity);

// A record as one line for failure messages, in the notation of the tests:
// "W = [S] (4)", "A1 += B2 (1)", "[S+A] = B (4)", "advance S by 4", "rotate A".
void FormatRecord(const OpRecord* record, char* out, uint32_t size);
