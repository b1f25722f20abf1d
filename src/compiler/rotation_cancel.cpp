// The rotation-cancel pass: two rotations of one register undo each other
// when nothing between them uses that register, and both go.
//
// For example "A3=A3^B3 A4=A4+B3" becomes, after the upper-byte pass,
//   rotate A; rotate B; A1 ^= B1; rotate A; rotate B;
//   rotate A; rotate B; A2 += B1; rotate A; rotate B
// and the two pairs in the middle cancel:
//   rotate A; rotate B; A1 ^= B1; A2 += B1; rotate A; rotate B
// A rotation of another register does not touch A, so it does not stop the
// search for A's partner.
#include "compiler/compiler.h"
#include "compiler/record_links.h"

namespace {

bool IsRotation(const OpRecord* r) { return r->op == kOpRotate; }

bool Touches(const OpRecord* r, uint8_t var) {
    return r->dst.var == var || r->src.var == var || r->dst.index == var || r->src.index == var;
}

// Looks behind the rotation after previous for its partner: the first
// record that touches its variable. 1 when that is a rotation of the same
// variable, which is then removed with it.
int CancelWithPartner(RecordList* list, OpRecord* previous, OpRecord* rotation) {
    const uint8_t var = rotation->dst.var;
    OpRecord* beforeX = rotation;
    for (OpRecord* x = rotation->next; x != nullptr; beforeX = x, x = x->next) {
        if (IsRotation(x) && x->dst.var == var) {
            ReleaseOpRecord(UnlinkAfter(list, beforeX));
            ReleaseOpRecord(UnlinkAfter(list, previous));
            return 1;
        }
        if (Touches(x, var)) return 0;
    }
    return 0;
}

}  // namespace

// Every rotation, in list order, is matched against the records after it;
// after a cancellation the walk goes on with the record that followed.
void CancelRotations(RecordList* list) {
    OpRecord* previous = nullptr;
    OpRecord* r = list->head;
    while (r != nullptr) {
        if (IsRotation(r) && CancelWithPartner(list, previous, r)) {
            r = previous != nullptr ? previous->next : list->head;
            continue;
        }
        previous = r;
        r = r->next;
    }
}
