// The compiler's pipeline, one step after another: the front (CompileRecords)
// and, for CompileFormula, the x86 encoder behind it. The record list lives
// only from one front to the back end that takes it: it is released before
// parsing and on every failure.
#include <string.h>

#include "compiler/compiler.h"
#include "compiler/parse.h"
#include "platform/platform.h"

static void CopyListToTrace(const RecordList* list, CompileTrace* trace, OpRecord* out, uint32_t* count) {
    uint32_t n = 0;
    for (const OpRecord* r = list->head; r != nullptr; r = r->next) {
        if (n == kTraceCapacity) {
            trace->truncated = 1;
            break;
        }
        out[n] = *r;
        out[n].next = nullptr;
        n++;
    }
    *count = n;
}

static uint32_t ReachOfOperand(Operand o) {
    uint32_t reach = 0;
    if (!IsMemory(o)) {
        return 0;
    }
    if (o.var == kVarS && o.index == 0) {
        reach |= kReachReadsS;
    }
    if (o.var != kVarS) {
        reach |= kReachReadsOther;
    }
    if (o.index != 0) {
        reach |= kReachIndexed;
    }
    return reach;
}

// What memory the code of the list reaches: the data word at S, memory
// through any other variable, indexed memory, and stores. A pointer advance
// names the register of its pointer, not its memory, and reaches nothing.
static uint32_t ReachOfList(const RecordList* list) {
    uint32_t reach = 0;
    for (const OpRecord* r = list->head; r != nullptr; r = r->next) {
        reach |= ReachOfOperand(r->dst) | ReachOfOperand(r->src);
        if (IsMemory(r->dst)) {
            reach |= kReachStores;
        }
    }
    return reach;
}

// The amount of the list's pointer advance of S (the pointer-advance pass
// appends at most one), 0 when there is none.
static uint32_t AdvanceOfS(const RecordList* list) {
    for (const OpRecord* r = list->head; r != nullptr; r = r->next) {
        if (IsPointerAdvance(r) && r->dst.var == kVarS) return uint32_t(r->size);
    }
    return 0;
}

// A record that could not be allocated is the memory's fault, not the
// formula's, whatever the failing step said.
static int FailCompilation(Compilation* c) {
    if (c->records.allocationFailed) {
        c->failure.outOfMemory = 1;
        FailAt(&c->failure, -1, "no memory for the instruction records");
    }
    FreeOpList(&c->records);
    return 0;
}

void ReleaseCompilation(Compilation* compilation) {
    FreeOpList(&compilation->records);
    ReleasePages(compilation->codeScratchBuffer, kScratchBufferSize);
    ReleasePages(compilation->tailScratchBuffer, kScratchBufferSize);
    compilation->codeScratchBuffer = nullptr;
    compilation->tailScratchBuffer = nullptr;
    compilation->codeSize = 0;
    compilation->tailSize = 0;
}

int CompileRecords(Compilation* compilation, const char* text) {
    Compilation* c = compilation;
    CompileTrace* trace = c->trace;
    memset(&c->failure, 0, sizeof c->failure);
    c->failure.position = -1;
    c->records.allocationFailed = 0;
    if (trace != nullptr) {
        trace->parsedCount = 0;
        trace->finalCount = 0;
        trace->truncated = 0;
    }
    FreeOpList(&c->records);
    if (text == nullptr) {
        return FailAt(&c->failure, -1, "no step formula");
    }
    if (text[0] == 0 || text[1] == 0 || text[2] == 0) {
        FailAt(&c->failure, -1, "a step formula has at least 3 characters");
        return FailCompilation(c);
    }

    uint8_t classes[kVariableCount];
    ClassifyVariables(text, classes);

    c->records.nextCreation = 0;
    if (!ParseFormula(&c->records, text, classes, &c->failure)) {
        return FailCompilation(c);
    }
    if (c->records.head == nullptr) {
        return FailAt(&c->failure, -1, "the step formula has no statement");
    }
    if (trace != nullptr) {
        CopyListToTrace(&c->records, trace, trace->parsed, &trace->parsedCount);
    }

    if (!AddPointerAdvances(&c->records)) {
        return FailCompilation(c);
    }
    if (!RewriteUpperBytes(&c->records)) {
        FailAt(&c->failure, -1, "byte 3 or 4 of a register meets another part of it, or an address through it");
        return FailCompilation(c);
    }
    CancelRotations(&c->records);
    FoldConstants(&c->records);
    ReorderDependentRecords(&c->records);
    if (trace != nullptr) {
        CopyListToTrace(&c->records, trace, trace->final, &trace->finalCount);
    }

    // The constant pass may leave no record at all ("A=A|0"): that is empty
    // code, which is valid.
    if (!RequireInstructions(&c->records, &c->failure)) {
        return FailCompilation(c);
    }
    c->reach = ReachOfList(&c->records);
    c->advanceS = AdvanceOfS(&c->records);
    return 1;
}

int CompileFormula(Compilation* compilation, const char* text) {
    Compilation* c = compilation;
    if (!CompileRecords(c, text)) return 0;
    if (!EncodeOpList(c)) {
        return FailCompilation(c);
    }
    FreeOpList(&c->records);
    return 1;
}
