// The upper-byte pass. Only bytes 1 and 2 of a register have byte registers
// (CL and CH for A), so an operation on byte 3 or 4 is wrapped between two
// rotations of the register by 16 bits, and works on byte 1 or 2 instead:
//
//   "A4=A4+B1"   rotate A; A2 += B1 (1); rotate A
//   "A3=A3^B3"   rotate A; rotate B; A1 ^= B1 (1); rotate A; rotate B
//   "A3=A3+A4"   rotate A; A1 += A2 (1); rotate A
//
// "A3=A1" cannot be done this way (the rotation would move byte 1 too) and
// fails the compilation. Memory operands are never rotated: their part only
// makes the access one byte wide, at the operand's address.
#include "compiler/compiler.h"
#include "compiler/record_links.h"

namespace {

OpRecord* NewRotation(RecordList* list, uint8_t var) {
    OpRecord* rotation = NewOpRecord(list);
    if (rotation == nullptr) return nullptr;
    rotation->dst = Operand{var, 0, 0, 0};
    rotation->src = Operand{0, 0, 0, 0};
    rotation->op = kOpRotate;
    rotation->size = 4;
    rotation->next = nullptr;
    return rotation;
}

// Handles one operand of record: when it is byte 3 or 4 of a register, puts
// a rotation of that register at the place where record stood when the walk
// reached it (after previous, in front of any rotation put there already)
// and one directly after record, and lowers the part by 2. 0 when the other
// operand would be moved by the rotation, or a rotation cannot be allocated.
int WrapUpperByte(RecordList* list, OpRecord* previous, OpRecord* record, Operand* handled, Operand* other) {
    if (IsMemory(*handled) || handled->part < 3) return 1;

    // The rotation moves every byte of the register, and the address of any
    // memory operand formed from it: byte 1 or 2 of the same register, or an
    // address through it, would no longer be where the operation looks.
    if (other->index == handled->var) return 0;
    if (other->var == handled->var && (other->part <= 2 || IsMemory(*other))) return 0;

    // The rotation before is made first, then the one after: the reordering
    // pass reads that creation order.
    OpRecord* before = NewRotation(list, handled->var);
    if (before == nullptr) return 0;
    OpRecord* after = NewRotation(list, handled->var);
    if (after == nullptr) {
        ReleaseOpRecord(before);
        return 0;
    }
    LinkAfter(list, previous, before);
    LinkAfter(list, record, after);

    handled->part -= 2;
    if (other->var == handled->var) other->part -= 2;  // byte 3 or 4 of the same register
    return 1;
}

}  // namespace

// Walks the list from the head; each record's source is handled before its
// destination. The rotations put behind a record are walked over and have
// no effect. On failure the list is released.
int RewriteUpperBytes(RecordList* list) {
    OpRecord* previous = nullptr;
    for (OpRecord* r = list->head; r != nullptr; previous = r, r = r->next) {
        if (!WrapUpperByte(list, previous, r, &r->src, &r->dst) ||
            !WrapUpperByte(list, previous, r, &r->dst, &r->src)) {
            FreeOpList(list);
            return 0;
        }
    }
    return 1;
}
