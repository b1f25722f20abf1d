// What a final record means, executed: a two-address operation on the
// formula's registers, memory reached through them, or a constant, not what
// the encoder makes of it. The tests' checking interpreter runs whole steps
// and blocks on it, and the tool's explanations run a step's records on it.
//
// Memory is one buffer placed at a known simulated address. Every access is
// checked against it first; one that falls outside is reported and not done,
// so a caller can tell whether native code would stay inside.
#pragma once

#include <stdint.h>

#include "compiler/op_record.h"

// The memory: size bytes at bytes, seen by the records at address base
// (addresses wrap modulo 2^32, like the 32-bit processor's; in the 64-bit builds
// an index sum of 2^32 or more lies beyond 4 GiB, outside the memory).
struct InterpreterMemory {
    uint32_t base;
    uint8_t* bytes;
    uint32_t size;
};

enum InterpreterFaultKind : uint32_t {
    kInterpreterOk = 0,
    kInterpreterOutOfBounds = 1,  // an access fell outside the memory; it was not done
    kInterpreterBadRecord = 2,    // a record with no meaning (bad width, empty source, ...)
    kInterpreterRefused = 3,      // a run refused before any record (more steps than copies)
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
// filled when it would touch memory outside the memory or has no
// meaning (registers and memory are then unchanged).
int InterpretRecord(const OpRecord* record, InterpreterRegisters* registers,
                    InterpreterMemory* memory, InterpreterFault* fault);

// Executes count records of an array in order; stops at the first fault.
int InterpretRecords(const OpRecord* records, uint32_t count, InterpreterRegisters* registers,
                     InterpreterMemory* memory, InterpreterFault* fault);
