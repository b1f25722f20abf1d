/*
 * Runs a step's records on a local set of registers, block by block, and helps tests hold and show
 * records by copying a linked list into an array and printing a record as text. InterpretRun hands
 * the same registers and memory to InterpretRecords for each step and stops at the first failure.
 */
#include "support/record_interpreter.h"

#include <stdio.h>

int InterpretRun(const OpRecord* step, uint32_t stepCount, uint32_t copies, RunParams* params,
                 InterpreterMemory* memory, InterpreterFault* fault) {
    *fault = InterpreterFault{};
    if (params->stepsPerBlock > copies) {
        fault->kind = kInterpreterRefused;
        return 0;
    }
    InterpreterRegisters registers = {};
    registers.value[kVarD] = params->varD;
    registers.value[kVarS] = params->varS;
    registers.value[kVarT] = params->varT;
    registers.value[kVarA] = params->varA;
    registers.value[kVarB] = params->varB;
    registers.value[kVarC] = params->varC;
    for (uint32_t block = 0; block < params->blockCount; block++) {
        // W carries over between the steps of one block but not into the next; the other registers
        // keep their values.
        registers.value[kVarW] = 0;  // the init code, "W=0 ", opens every block
        for (uint32_t k = 0; k < params->stepsPerBlock; k++) {
            if (!InterpretRecords(step, stepCount, &registers, memory, fault)) return 0;
        }
        // Between blocks, not after the last: S and D take their strides, T none.
        if (block + 1 < params->blockCount) {
            // Added to wherever the step left S and D: three blocks add the strides twice.
            registers.value[kVarS] += params->strideS;
            registers.value[kVarD] += params->strideD;
        }
    }
    params->varA = registers.value[kVarA];
    params->varB = registers.value[kVarB];
    params->varC = registers.value[kVarC];
    return 1;
}

uint32_t CopyRecordList(const OpRecord* head, OpRecord* out, uint32_t capacity) {
    uint32_t count = 0;
    for (const OpRecord* r = head; r != nullptr; r = r->next) {
        // Tested before the store, so a list of exactly capacity records still returns capacity
        // and a longer one writes nothing past the array.
        if (count == capacity) return capacity + 1;
        out[count] = *r;
        // The copied link would still point into the source list.
        out[count].next = nullptr;
        count++;
    }
    return count;
}

namespace {

// "A", "A2", "[S]", "[S+A]", "0", "1".
void FormatOperand(Operand operand, char* out, uint32_t size) {
    char letter = operand.var < kVariableCount ? " WDSTABC01"[operand.var] : '?';
    char index = operand.index < kVariableCount ? " WDSTABC01"[operand.index] : '?';
    char part[3] = {0, 0, 0};
    if (operand.part != 0) part[0] = char('0' + operand.part);
    // An index alone also means memory: Indexed(kVarA, kVarB) has mem 0 and prints as [A+B].
    if (operand.mem != 0 || operand.index != 0) {
        if (operand.index != 0) snprintf(out, size, "[%c+%c]%s", letter, index, part);
        else snprintf(out, size, "[%c]%s", letter, part);
    } else {
        snprintf(out, size, "%c%s", letter, part);
    }
}

}  // namespace

void FormatRecord(const OpRecord* record, char* out, uint32_t size) {
    static const char* const kOperators[] = {"=", "&=", "|=", "^=", "+=", "-=", "~", "@"};
    char dst[16], src[16];
    FormatOperand(record->dst, dst, sizeof dst);
    FormatOperand(record->src, src, sizeof src);
    // An add without a source is an advance; it must be caught before the general form, which
    // would print a blank source.
    if (record->op == kOpAdd && record->src.var == kNoVariable) {
        snprintf(out, size, "advance %s by %d", dst, int(record->size));
    } else if (record->op == kOpRotate) {
        snprintf(out, size, "rotate %s", dst);
    } else if (record->op == kOpNot) {
        snprintf(out, size, "NOT %s (%d)", dst, int(record->size));
    } else {
        snprintf(out, size, "%s %s %s (%d)", dst, record->op < 8 ? kOperators[record->op] : "??", src,
                 int(record->size));
    }
}
