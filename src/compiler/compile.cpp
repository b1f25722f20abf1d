// CompileFormula: the compiler's pipeline, one step after another. The record
// list lives only within one call: it is released before parsing and again
// before every return.
#include "compiler/compiler.h"
#include "compiler/parse.h"

CompileTrace* compileTrace = nullptr;
uint32_t compiledReach = 0;
uint32_t compiledAdvanceS = 0;

static void CopyListToTrace(OpRecord* out, uint32_t* count) {
    uint32_t n = 0;
    for (const OpRecord* r = opList; r != nullptr; r = r->next) {
        if (n == kTraceCapacity) {
            compileTrace->truncated = 1;
            break;
        }
        out[n] = *r;
        out[n].next = nullptr;
        n++;
    }
    *count = n;
}

static bool IsMemory(Operand o) { return o.mem != 0 || o.index != 0; }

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
static uint32_t ReachOfList() {
    uint32_t reach = 0;
    for (const OpRecord* r = opList; r != nullptr; r = r->next) {
        reach |= ReachOfOperand(r->dst) | ReachOfOperand(r->src);
        if (IsMemory(r->dst)) {
            reach |= kReachStores;
        }
    }
    return reach;
}

// The amount of the list's pointer advance of S (the pointer-advance pass
// appends at most one), 0 when there is none.
static uint32_t AdvanceOfS() {
    for (const OpRecord* r = opList; r != nullptr; r = r->next) {
        if (r->op == kOpAdd && r->src.var == 0 && r->dst.var == kVarS) return uint32_t(r->size);
    }
    return 0;
}

static int FailCompilation() {
    FreeOpList();
    return 0;
}

int CompileFormula(const char* text) {
    if (compileTrace != nullptr) {
        compileTrace->parsedCount = 0;
        compileTrace->finalCount = 0;
        compileTrace->truncated = 0;
    }
    if (text == nullptr) {
        return 0;
    }
    if (text[0] == 0 || text[1] == 0 || text[2] == 0) {
        return FailCompilation();
    }

    uint8_t classes[kVariableCount];
    ClassifyVariables(text, classes);

    FreeOpList();
    opCreationCount = 0;
    if (!ParseFormula(text, classes)) {
        return FailCompilation();
    }
    if (opList == nullptr) {
        return 0;
    }
    if (compileTrace != nullptr) {
        CopyListToTrace(compileTrace->parsed, &compileTrace->parsedCount);
    }

    if (!AddPointerAdvances()) {
        return FailCompilation();
    }
    if (!RewriteUpperBytes()) {
        return FailCompilation();
    }
    CancelRotations();
    FoldConstants();
    ReorderDependentRecords();
    if (compileTrace != nullptr) {
        CopyListToTrace(compileTrace->final, &compileTrace->finalCount);
    }

    // The constant pass may leave no record at all ("A=A|0"): that is empty
    // code, which is valid.
    uint32_t reach = ReachOfList();
    uint32_t advanceS = AdvanceOfS();
    if (!EncodeOpList()) {
        return FailCompilation();
    }
    compiledReach = reach;
    compiledAdvanceS = advanceS;
    FreeOpList();
    return 1;
}
