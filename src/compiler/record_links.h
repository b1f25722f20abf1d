// Relinking records of the record list in place, for the rewriting passes.
// A record's place is named by the record before it; null means the head.
#pragma once

#include "compiler/op_record.h"

// Links record into the list directly after previous (at the head when
// previous is null).
inline void LinkAfter(RecordList* list, OpRecord* previous, OpRecord* record) {
    OpRecord** slot = previous != nullptr ? &previous->next : &list->head;
    record->next = *slot;
    *slot = record;
}

// Unlinks the record after previous (the head when previous is null) and
// returns it; its next pointer is left null.
inline OpRecord* UnlinkAfter(RecordList* list, OpRecord* previous) {
    OpRecord** slot = previous != nullptr ? &previous->next : &list->head;
    OpRecord* record = *slot;
    *slot = record->next;
    record->next = nullptr;
    return record;
}
