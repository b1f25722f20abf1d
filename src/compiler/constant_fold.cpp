// The constant pass: operations whose source is the constant 0 or all ones
// become simpler records, or go.
//
//   source 0      = &        move of 0          "A=A&0"  A = 0
//                 | ^ + -    removed            "A=A+0"  nothing
//   all ones      = & + -    unchanged          "A=A+1"  A += ~0 (subtracts one)
//                 |          move of all ones   "A=A|1"  A = ~0
//                 ^          NOT                "A=A^1"  not A
//
// The width and the destination stay as they were. A formula whose records
// all go ("A=A|0") compiles to empty code.
#include "compiler/compiler.h"
#include "compiler/record_links.h"

namespace {

const Operand kEmpty = {0, 0, 0, 0};
const Operand kZero = {kVarZero, 0, 0, 0};
const Operand kOnes = {kVarOnes, 0, 0, 0};

// What becomes of one record.
enum Fold { kKeep, kRemove };

Fold FoldRecord(OpRecord* r) {
    if (r->src.var == kVarZero) {
        switch (r->op) {
            case kOpMove:
            case kOpAnd:
                r->op = kOpMove;
                r->src = kZero;
                return kKeep;
            case kOpOr:
            case kOpXor:
            case kOpAdd:
            case kOpSub:
                return kRemove;
            default:
                return kKeep;
        }
    }
    if (r->src.var == kVarOnes) {
        if (r->op == kOpOr) {
            r->op = kOpMove;
            r->src = kOnes;
        } else if (r->op == kOpXor) {
            r->op = kOpNot;
            r->src = kEmpty;
        }
    }
    return kKeep;
}

}  // namespace

// One walk in list order; removed records are released at once.
void FoldConstants(RecordList* list) {
    OpRecord* previous = nullptr;
    OpRecord* r = list->head;
    while (r != nullptr) {
        if (FoldRecord(r) == kRemove) {
            ReleaseOpRecord(UnlinkAfter(list, previous));
            r = previous != nullptr ? previous->next : list->head;
            continue;
        }
        previous = r;
        r = r->next;
    }
}
