// The record list: allocation of records, their release, and AppendOp, which
// turns "dst = left op right" into the two-address records the encoder takes.
#include "compiler/op_record.h"

#include "platform/platform.h"

const char kVariableLetters[] = " WDSTABC01";
const char kOperatorCharacters[] = "=&|^+-~@";

// Every record is a page of its own, released on its own.
static const uint32_t kRecordPageSize = 4096;

static const Operand kEmptyOperand = {0, 0, 0, 0};

// Records sit at one of 64 cache-line offsets within their pages, in turn.
// At one offset every record would fall into the same set of the processor's
// cache (addresses 4 KiB apart share a set), and walking a list of more
// records than the set has ways would miss the cache at every step.
static const uint32_t kRecordColours = 64;
static const uint32_t kCacheLineSize = 64;

static_assert(kRecordColours * kCacheLineSize <= kRecordPageSize &&
                  sizeof(OpRecord) <= kCacheLineSize,
              "every offset leaves the record inside its page");

OpRecord* NewOpRecord(RecordList* list) {
    uint8_t* page = static_cast<uint8_t*>(AllocatePages(kRecordPageSize));
    if (page == nullptr) {
        list->allocationFailed = 1;
        return nullptr;
    }
    OpRecord* record =
        reinterpret_cast<OpRecord*>(page + (list->nextCreation % kRecordColours) * kCacheLineSize);
    // The page comes zero-filled: operands empty, next null.
    record->creation = list->nextCreation++;
    return record;
}

// The page that holds a record: pages are aligned to their size.
void ReleaseOpRecord(OpRecord* record) {
    uintptr_t page = reinterpret_cast<uintptr_t>(record) & ~uintptr_t(kRecordPageSize - 1);
    ReleasePages(reinterpret_cast<void*>(page), kRecordPageSize);
}

void FreeOpList(RecordList* list) {
    while (list->head != nullptr) {
        OpRecord* record = list->head;
        list->head = record->next;
        ReleaseOpRecord(record);
    }
}

// Links a record at the tail: the list is walked from the head each time.
static void LinkAtTail(RecordList* list, OpRecord* record) {
    OpRecord** slot = &list->head;
    while (*slot != nullptr) {
        slot = &(*slot)->next;
    }
    *slot = record;
}

// A register or constant named whole: no byte part, no index, not memory.
static bool IsPlainWhole(Operand o) { return o.part == 0 && o.index == 0 && o.mem == 0; }

static uint32_t OperatorNumber(char opChar) {
    if (opChar == 0) {
        return kOpMove;
    }
    for (uint32_t op = 0; kOperatorCharacters[op] != 0; op++) {
        if (kOperatorCharacters[op] == opChar) {
            return op;
        }
    }
    return kOpMove;
}

// The steps, in order:
// 1. Width: any byte part makes the operation one byte wide.
// 2. Byte defaults at width 1: a whole register destination takes the part of
//    a source on the same variable (left first), else byte 1; whole sources
//    become byte 1. "1 A=A+B" gives A1 += B1; A = A2 + B gives A2 += B1.
// 3. Order: the sources change places when the right one is the destination
//    (so "A=B-A" is recorded A -= B) or when only the left one is a constant
//    (so "A=0-B" becomes A = B, then A -= 0). The code computes what is
//    recorded, subtraction included.
// 4. Split: when neither source is the destination, the left one is first
//    moved into it: "A=B+C" gives A = B, then A += C.
// 5. The record: src is right when there is one, else left.
int AppendOp(RecordList* list, int32_t size, Operand dst, Operand left, Operand right, char opChar) {
    int32_t width = (dst.part != 0 || left.part != 0 || right.part != 0) ? 1 : size;

    if (width == 1) {
        if (IsPlainWhole(dst)) {
            if (left.var == dst.var && left.part != 0) {
                dst.part = left.part;
            } else if (right.var == dst.var && right.part != 0) {
                dst.part = right.part;
            } else {
                dst.part = 1;
            }
        }
        if (IsPlainWhole(left)) {
            left.part = 1;  // the empty operand too: a pointer advance by one
        }
        if (right.var != 0 && IsPlainWhole(right)) {
            right.part = 1;
        }
    }

    bool rightIsDestination = right.var != 0 && opChar != 0 && right == dst && left != dst;
    bool onlyLeftConstant = IsConstant(left) && !IsConstant(right);
    if (rightIsDestination || onlyLeftConstant) {
        Operand swap = left;
        left = right;
        right = swap;
    }

    if (right.var != 0 && opChar != 0 && left != dst && right != dst) {
        if (!AppendOp(list, width, dst, left, kEmptyOperand, 0)) {
            return 0;
        }
        left = dst;
    }

    OpRecord* record = NewOpRecord(list);
    if (record == nullptr) {
        return 0;
    }
    record->dst = dst;
    record->src = right.var != 0 ? right : left;
    record->op = OperatorNumber(opChar);
    record->size = width;
    record->next = nullptr;
    LinkAtTail(list, record);
    return 1;
}
