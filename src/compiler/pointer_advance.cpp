// The pointer-advance pass: the step code leaves each pointer on the data of
// the next step, so the copies of the step code walk through a block.
//
// For example "4 B=B+S C=C^B" reads four bytes at S, and gets S += 4 at the
// tail; "1 A=A+S" gets S += 1. An access with an index ("A=A+SA") does not
// count, so that formula gets no advance.
#include "compiler/compiler.h"

// The widest record that reaches memory through v without an index; 0 when
// none does.
int32_t MaxAccessSize(const RecordList* list, uint8_t var) {
    int32_t widest = 0;
    for (const OpRecord* r = list->head; r != nullptr; r = r->next) {
        const bool dstAt = r->dst.var == var && r->dst.index == 0 && r->dst.mem != 0;
        const bool srcAt = r->src.var == var && r->src.index == 0 && r->src.mem != 0;
        if ((dstAt || srcAt) && r->size > widest) widest = r->size;
    }
    return widest;
}

// Appends the advances of S, T and D, in that order, by their widest
// access. All three amounts are measured before the first advance is added.
int AddPointerAdvances(RecordList* list) {
    const uint8_t pointers[3] = {kVarS, kVarT, kVarD};
    int32_t amounts[3];
    for (int i = 0; i < 3; i++) amounts[i] = MaxAccessSize(list, pointers[i]);

    const Operand empty = {0, 0, 0, 0};
    for (int i = 0; i < 3; i++) {
        if (amounts[i] == 0) continue;
        const Operand pointer = {pointers[i], 0, 0, 0};
        if (!AppendOp(list, amounts[i], pointer, empty, empty, '+')) return 0;
    }
    return 1;
}
