// The reordering pass: when a record Q uses the result of the record P just
// before it, a later independent record is moved between them.
//
// For example "4 B=B+S C=C^B" after the pointer-advance pass reads
//   W = [S]; B += W; C ^= B; S += 4
// B += W depends on the load, and S += 4 (made after B += W, touching
// nothing in between) is moved in front of it:
//   W = [S]; S += 4; B += W; C ^= B
#include "compiler/compiler.h"
#include "compiler/record_links.h"

namespace {

// Q depends on P when it reads what P writes: its source, its source's
// index, or its destination when it is an operation (a move into the same
// variable reads nothing). Only variable numbers are compared, so bytes of
// one register, and memory through one pointer, count as one variable.
bool DependsOn(const OpRecord* q, const OpRecord* p) {
    const uint8_t written = p->dst.var;
    if (q->src.var != 0 && q->src.var == written) return true;
    if (q->src.index != 0 && q->src.index == written) return true;
    if (q->dst.var != 0 && q->dst.var == written && q->op != kOpMove) return true;
    return false;
}

// The variables written and read by the records that a candidate would be
// moved over.
struct PassedOver {
    bool written[kVariableCount];
    bool read[kVariableCount];
};

// X may move in front of q when it was made after q, reads nothing that the
// records it passes write, and writes nothing that they write or read.
bool IsMovable(const OpRecord* x, const OpRecord* q, const PassedOver* passed) {
    if (x == q || x->creation <= q->creation) return false;
    if (x->src.var != 0 && passed->written[x->src.var]) return false;
    if (x->src.index != 0 && passed->written[x->src.index]) return false;
    if (x->dst.index != 0 && passed->written[x->dst.index]) return false;
    if (x->dst.var != 0 && (passed->written[x->dst.var] || passed->read[x->dst.var])) return false;
    return true;
}

void PassOver(const OpRecord* x, PassedOver* passed) {
    passed->written[x->dst.var] = true;
    passed->read[x->src.var] = true;
    passed->read[x->src.index] = true;
    passed->read[x->dst.index] = true;
}

// Moves the first movable record from q to the tail between p and q.
void FillBetween(RecordList* list, OpRecord* p, OpRecord* q) {
    PassedOver passed = {};
    OpRecord* beforeX = p;
    for (OpRecord* x = q; x != nullptr; beforeX = x, x = x->next) {
        if (IsMovable(x, q, &passed)) {
            LinkAfter(list, p, UnlinkAfter(list, beforeX));
            return;
        }
        PassOver(x, &passed);
    }
}

}  // namespace

// Walks the pairs of neighbours (P, Q) from the head. Whether or not a
// record moves in front of Q, the walk goes on with Q and the record after
// it, so a moved record is not visited again.
void ReorderDependentRecords(RecordList* list) {
    if (list->head == nullptr) return;
    for (OpRecord* p = list->head; p->next != nullptr;) {
        OpRecord* q = p->next;
        if (DependsOn(q, p)) FillBetween(list, p, q);
        p = q;
    }
}
