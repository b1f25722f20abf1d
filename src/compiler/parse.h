// The formula parser: classification of the variables, and the parse loop
// that appends the records of a formula through AppendOp, choosing temporary
// registers as it goes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "compiler/compile_failure.h"
#include "compiler/op_record.h"

// What a variable may be used for while parsing.
enum VarClass : uint8_t {
    kClassFree = 0,     // D, S, T, A, B, C whose letter is not in the text: a temporary at any time
    kClassLocal = 1,    // W; A, B, C never read before assigned: a temporary once no longer named
    kClassLive = 2,     // A, B, C read before assigned, and the two constants: never a temporary
    kClassPointer = 3,  // D, S, T named in the text: never a temporary
    kClassCache = 4,    // taken as a temporary that keeps a loaded value for later statements
};

// The load cache keeps, for the values of D, S, T and the constant 0, the
// variable that holds the value already loaded (0 while none does).
constexpr uint32_t kLoadCacheEntries = 4;
extern const uint8_t kLoadCacheVariables[kLoadCacheEntries];  // D, S, T, 0

struct ParserState {
    RecordList* list;           // receives the records
    CompileFailure* failure;    // says why the text is not a formula
    const char* text;
    size_t length;
    // The character being handled; once an operand with suffixes has been
    // read, its last suffix.
    size_t position;
    uint8_t classes[kVariableCount];
    uint8_t loadCache[kLoadCacheEntries];
    Operand target;  // of the open statement; empty when none is open
    Operand acc;     // the running value of the right-hand side; empty before its first operand
    Operand cur;     // the operand just read; empty at a space or the end of the text
    char pendingOp;  // the last operator character since the last operand, 0 for none
    int32_t opSize;  // the width set by the last size token, 4 at the start
};

// Computes the class of every variable 1..9 from the whole text.
void ClassifyVariables(const char* text, uint8_t classes[kVariableCount]);

// Runs the parse loop over text with the classes of ClassifyVariables,
// appending records to the (empty) list. 0 when the text is not a formula, no
// temporary is free, or a record cannot be allocated (list->allocationFailed);
// failure (may be null) then says where and why.
int ParseFormula(RecordList* list, const char* text, const uint8_t classes[kVariableCount],
                 CompileFailure* failure);

// ---- Scanning the text (parse_scan.cpp) ------------------------------------
// Whether letter stands at a position in [from, to) of the text.
bool LetterOccurs(const ParserState* p, size_t from, size_t to, char letter);
// Whether letter stands at a position in [from, to) with no "=" after it: a
// use of the variable rather than an assignment to it.
bool LetterUsed(const ParserState* p, size_t from, size_t to, char letter);
// The position of the space or NUL that ends the statement at position.
size_t StatementEnd(const ParserState* p, size_t position);

// ---- Temporaries (temporaries.cpp) -------------------------------------------
// Puts a value read through a pointer variable (or, before an operator, the
// constant 0) into a register, through the load cache. 0 when no temporary is
// free or the load cannot be allocated.
int LoadIntoTemporary(ParserState* p, Operand* o);
// The operand that receives the operation at the current position, which is
// not a statement end.
Operand ChooseDestination(const ParserState* p);
