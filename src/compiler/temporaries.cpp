// Temporaries: where the parser puts values read through a pointer variable,
// and which operand receives each operation of a right-hand side.
#include "compiler/parse.h"

const uint8_t kLoadCacheVariables[kLoadCacheEntries] = {kVarD, kVarS, kVarT, kVarZero};

static const Operand kEmptyOperand = {0, 0, 0, 0};

static Operand RegisterOperand(uint8_t var) {
    Operand o = {var, 0, 0, 0};
    return o;
}

static bool IsRegisterOrConstant(Operand o) { return o.index == 0 && o.mem == 0; }

static char LetterOf(uint8_t var) { return kVariableLetters[var]; }

// The last entry of the load cache (in the order D, S, T, 0) that names var
// as its temporary; -1 when none does.
static int LastEntryNaming(const ParserState* p, uint8_t var) {
    int found = -1;
    for (uint32_t e = 0; e < kLoadCacheEntries; e++) {
        if (p->loadCache[e] == var) {
            found = static_cast<int>(e);
        }
    }
    return found;
}

// Whether the value that a Cache variable keeps is still named after here.
static bool CachedValueStillUsed(const ParserState* p, int entry, size_t from) {
    return LetterUsed(p, from, p->length, LetterOf(kLoadCacheVariables[entry]));
}

// The temporary for a load, in this order:
// 1. When the value is kept, or the running value already sits in W: the
//    first of 1, 0, C, B, A, T, S, D that is Free, or Local and no longer
//    named. Failing that, every Cache variable from 9 down to 1 is looked at,
//    and the last one decides: it is taken when the value its entry keeps is
//    no longer used, and the choice becomes none otherwise. In
//    "A=A+W W=W+S W=W+D W=W+S W=W+D W=W+T" C keeps S and B keeps D; the load
//    of T takes B, the last looked at, and with " W=W+D" appended it finds
//    none, though C would do.
// 2. The target, when it is a whole Local register that the running value is
//    not, and the rest of its statement no longer reads it: "A=S+S" loads the
//    first S into A.
// 3. W, unless the running value is in W: then nothing is free.
static int ChooseTemporary(const ParserState* p, bool keep, uint8_t* out) {
    const size_t here = p->position;
    uint8_t choice = kNoVariable;
    if (keep || p->acc.var == kVarW) {
        for (uint8_t v = kVarOnes; v >= kVarD; v--) {
            uint8_t c = p->classes[v];
            if (c == kClassFree ||
                (c == kClassLocal && !LetterOccurs(p, here, p->length, LetterOf(v)))) {
                choice = v;
                break;
            }
        }
        if (choice == kNoVariable) {
            for (uint8_t v = kVarOnes; v >= kVarW; v--) {
                if (p->classes[v] != kClassCache) {
                    continue;
                }
                int entry = LastEntryNaming(p, v);
                if (entry >= 0) {
                    choice = CachedValueStillUsed(p, entry, here) ? uint8_t{kNoVariable} : v;
                }
            }
        }
    }
    const Operand t = p->target;
    if (choice == kNoVariable && t.part == 0 && t.index == 0 && t.mem == 0 &&
        p->classes[t.var] == kClassLocal && p->acc.var != t.var &&
        !LetterUsed(p, here, StatementEnd(p, here), LetterOf(t.var))) {
        choice = t.var;
    }
    if (choice == kNoVariable) {
        if (p->acc.var == kVarW) {
            return 0;
        }
        choice = kVarW;
    }
    *out = choice;
    return 1;
}

// Loading an operand o (acc first, then cur), for each entry of the load
// cache in turn:
// 1. The entry applies when o is its variable and that variable is a Pointer
//    (the constant 0: Live, and only with no operator pending). The constant 1
//    is never loaded: it stays an immediate.
// 2. When the entry already names a temporary and o has no index, o becomes
//    that register: "A=A+S B=B+S" reads the second S from the register that
//    holds the first.
// 3. Otherwise the value is loaded into a temporary, and kept in the load
//    cache when its letter is used again later and o has no index (the
//    temporary then becomes Cache; W never keeps a value). o becomes the
//    temporary, whole.
int LoadIntoTemporary(ParserState* p, Operand* o) {
    for (uint32_t e = 0; e < kLoadCacheEntries; e++) {
        uint8_t var = kLoadCacheVariables[e];
        if (o->var != var) {
            continue;
        }
        if (var == kVarZero) {
            if (p->classes[var] != kClassLive || p->pendingOp != 0) {
                continue;
            }
        } else if (p->classes[var] != kClassPointer) {
            continue;
        }
        if (p->loadCache[e] != kNoVariable && o->index == 0) {
            o->var = p->loadCache[e];
            o->mem = 0;
            continue;
        }
        bool keep = LetterUsed(p, p->position + 1, p->length, LetterOf(var)) && o->index == 0;
        uint8_t temporary = kNoVariable;
        if (!ChooseTemporary(p, keep, &temporary)) {
            return FailAt(p->failure, int32_t(p->position), "no register is free for a temporary at %d",
                          int(p->position));
        }
        if (!AppendOp(p->list, p->opSize, RegisterOperand(temporary), *o, kEmptyOperand, 0)) {
            return 0;
        }
        if (keep && temporary != kVarW) {
            p->loadCache[e] = temporary;
            p->classes[temporary] = kClassCache;
        }
        *o = RegisterOperand(temporary);
    }
    return 1;
}

// Whether a register operand may be overwritten: its value is no longer
// needed after the current position. A Local variable is free once its
// letter is no longer used; a Cache variable once the value it keeps is no
// longer used.
static bool ValueNoLongerNeeded(const ParserState* p, Operand o) {
    if (!IsRegisterOrConstant(o)) {
        return false;
    }
    size_t after = p->position + 1;
    uint8_t c = p->classes[o.var];
    if (c == kClassLocal) {
        return !LetterUsed(p, after, p->length, LetterOf(o.var));
    }
    if (c == kClassCache) {
        int entry = LastEntryNaming(p, o.var);
        return entry < 0 || !CachedValueStillUsed(p, entry, after);
    }
    return false;
}

// Inside a right-hand side, the operation goes to the first that applies:
// 1. the target, when it is not memory and the rest of the statement no
//    longer reads it ("A=B+C": A = B, A += C);
// 2. the running value, when it is in W;
// 3. the operand just read, when it is W;
// 4. the operand just read, else the running value, when it is a Local or
//    Cache register whose value is no longer needed: in "B=C S=A+B" the
//    target is memory and B (Local) is not used again, so the sum goes to B,
//    B += A, and the statement ends with [S] = B;
// 5. W.
Operand ChooseDestination(const ParserState* p) {
    const Operand t = p->target;
    size_t after = p->position + 1;
    if (!LetterUsed(p, after, StatementEnd(p, p->position), LetterOf(t.var)) &&
        p->classes[t.var] != kClassPointer && t.index == 0 && t.mem == 0) {
        return t;
    }
    if (p->acc.var == kVarW && IsRegisterOrConstant(p->acc)) {
        return p->acc;
    }
    if (p->cur.var == kVarW && IsRegisterOrConstant(p->cur)) {
        return p->cur;
    }
    if (ValueNoLongerNeeded(p, p->cur)) {
        return p->cur;
    }
    if (ValueNoLongerNeeded(p, p->acc)) {
        return p->acc;
    }
    return RegisterOperand(kVarW);
}
