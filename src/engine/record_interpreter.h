// An interpreter of final record lists: the independent model that the
// native code of the compiler is compared with. It executes what each record
// means (a two-address operation on the formula's registers, memory reached
// through them, or a constant), not what the encoder makes of it, and runs a
// step block by block the way the block runner does.
//
// Memory is one buffer placed at a known simulated address. Every
// access is checked against it first; one that falls outside is reported and
// not done, so a caller can tell whether native code would stay inside.
#pragma once

#include <stdint.h>

#include "compiler/op_record.h"
#include "program/run_params.h"

// The test memory: size bytes at bytes, seen by the records at address base
// (addresses wrap modulo 2^32, like the 32-bit processor's; in the 64-bit builds
// an index sum of 2^32 or more lies beyond 4 GiB, outside the memory).
struct InterpreterMemory {
    uint32_t base;
    uint8_t* bytes;
    uint32_t size;
};

enum InterpreterFaultKind : uint32_t {
    kInterpreterOk = 0,
    kInterpreterOutOfBounds = 1,  // an access fell outside the test memory; it was not done
    kInterpreterBadRecord = 2,    // a record with no meaning (bad width, empty source, ...)
    kInterpreterRefused = 3,      // stepsPerBlock greater than the program's copies
};

struct InterpreterFault {
    InterpreterFaultKind kind;
    uint32_t recordIndex;  // which record of the step (or init) list
    uint32_t address;      // the first address of the access that failed
    uint32_t width;        // its width in bytes
};

// The registers of the formula's variables, indexed by variable number:
// value[1] W, value[2] D, value[3] S, value[4] T, value[5] A, value[6] B,
// value[7] C; value[0] is unused.
struct InterpreterRegisters {
    uint32_t value[8];
};

// Executes one record on registers and memory. 1 when it ran; 0 with fault
// filled when it would touch memory outside the test memory or has no
// meaning (registers and memory are then unchanged).
int InterpretRecord(const OpRecord* record, InterpreterRegisters* registers,
                    InterpreterMemory* memory, InterpreterFault* fault);

// Executes count records of an array in order; stops at the first fault.
int InterpretRecords(const OpRecord* records, uint32_t count, InterpreterRegisters* registers,
                     InterpreterMemory* memory, InterpreterFault* fault);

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
