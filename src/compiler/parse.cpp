// The parse loop: one visit per character of the formula, the terminating NUL
// included, appending records through AppendOp as each operand arrives.
//
//   formula   = token (" "+ token)*
//   token     = size | statement            size = "1" | "2" | "4"
//   statement = operand "=" rhs              rhs = (operator* operand)* operator*
//   operand   = letter ("W"|"A"|"B"|"C" | "1".."4")*   letter = W S D T A B C 0 1
//
// A right-hand side runs strictly left to right: "A=B+C^S" is (B + C) ^ [S].
// Two operands with no operator between them make a move ("A=S0" sets A to 0).
#include "compiler/parse.h"

#include <string.h>

static const Operand kEmptyOperand = {0, 0, 0, 0};

static bool IsStatementEndCharacter(char c) { return c == ' ' || c == 0; }

static bool IsSizeDigit(char c) { return c == '1' || c == '2' || c == '4'; }

static bool IsPartDigit(char c) { return c >= '1' && c <= '4'; }

static bool IsOperatorCharacter(char c) { return c != 0 && strchr("&|^+-", c) != nullptr; }

static bool IsIndexLetter(char c) { return c == 'W' || c == 'A' || c == 'B' || c == 'C'; }

static uint8_t VariableNumber(char letter) {
    for (uint8_t v = 1; v < kVariableCount; v++) {
        if (kVariableLetters[v] == letter) {
            return v;
        }
    }
    return kNoVariable;
}

// Reads the operand at the current position into cur, with its suffixes: an
// index letter (W, A, B, C) and a byte-part digit (1 to 4), in any order and
// number, a later one replacing an earlier one ("SAB" is S indexed by B). The
// position ends on the last suffix. Every use of a pointer variable is its
// memory. At a statement end cur is empty. 0 for a suffix on a constant.
static int ReadOperand(ParserState* p) {
    p->cur = kEmptyOperand;
    const size_t start = p->position;
    char c = p->text[p->position];
    if (IsStatementEndCharacter(c)) {
        return 1;
    }
    p->cur.var = VariableNumber(c);
    p->cur.mem = p->classes[p->cur.var] == kClassPointer ? 1 : 0;
    bool found = true;
    while (found) {
        found = false;
        if (IsIndexLetter(p->text[p->position + 1])) {
            p->position++;
            p->cur.index = VariableNumber(p->text[p->position]);
            found = true;
        }
        if (IsPartDigit(p->text[p->position + 1])) {
            p->position++;
            p->cur.part = static_cast<uint8_t>(p->text[p->position] - '0');
            found = true;
        }
        if (found && IsConstant(p->cur)) {
            return FailAt(p->failure, int32_t(start), "the constant '%c' at %d takes no index or byte part",
                          c, int(start));
        }
    }
    return 1;
}

// With no statement open, an operand followed by "=" opens one, and the
// position moves onto the "=". A space followed by "=" opens an empty target,
// which leaves no statement open: " =A=A+S" reads as "A=A+S". Any other
// operand outside a statement is no formula ("A+B", the C of "A=B C").
static int OpenStatement(ParserState* p) {
    char c = p->text[p->position];
    char next = c == 0 ? 0 : p->text[p->position + 1];
    if (next != '=') {
        if (IsStatementEndCharacter(c)) return 1;
        return FailAt(p->failure, int32_t(p->position), "'%c' at %d is outside a statement ('=' must follow a target)",
                      p->text[p->position], int(p->position));
    }
    if (IsConstant(p->cur)) {
        return FailAt(p->failure, int32_t(p->position), "the constant '%c' at %d cannot be assigned", c,
                      int(p->position));
    }
    p->target = p->cur;
    p->acc = kEmptyOperand;
    p->pendingOp = 0;
    p->position++;
    return 1;
}

// An operand after the first of a right-hand side, or the statement end:
// memory values are loaded into temporaries first (inside the right-hand
// side, and at its end when the target is a pointer variable), then
// - inside, the operation acc <pendingOp> cur goes to the chosen destination,
//   which becomes the running value;
// - at the end, the running value moves into the target unless it already is
//   that register (same variable and part), and the statement closes.
static int ApplyOperand(ParserState* p, bool atStatementEnd) {
    if (!atStatementEnd || p->classes[p->target.var] == kClassPointer) {
        if (!LoadIntoTemporary(p, &p->acc) || !LoadIntoTemporary(p, &p->cur)) {
            return 0;
        }
    }
    if (atStatementEnd) {
        Operand destination = p->target;
        if (destination.var != p->acc.var || destination.part != p->acc.part) {
            if (!AppendOp(p->list, p->opSize, destination, p->acc, kEmptyOperand, 0)) {
                return 0;
            }
        }
        p->acc = kEmptyOperand;
        p->target = kEmptyOperand;
    } else {
        Operand destination = ChooseDestination(p);
        if (!AppendOp(p->list, p->opSize, destination, p->acc, p->cur, p->pendingOp)) {
            return 0;
        }
        p->acc = destination;
    }
    p->pendingOp = 0;
    return 1;
}

// Each character, in order:
// 1. "1", "2" or "4" at the start of a token sets the width of the records
//    that follow ("2B=B+C" is the width 2 and the statement "B=B+C").
// 2. An operator character becomes the pending operator; of several in a row
//    the last one counts, and one with no operand to act on is ignored.
// 3. Anything else must be a statement end or an operand letter.
// 4. The operand (empty at a statement end) then opens a statement, starts
//    its right-hand side, or is applied to the running value.
// A statement left open with an empty right-hand side makes no record.
// A character that is neither a variable, an operator, a width token nor a
// statement end: "'*' at 6 is not an operator".
static int FailOnCharacter(ParserState* p, char c) {
    int32_t at = int32_t(p->position);
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E) {
        return FailAt(p->failure, at, "byte 0x%02X at %d is not a variable or operator", byte, int(at));
    }
    bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    return FailAt(p->failure, at, "'%c' at %d is not %s", c, int(at), letterOrDigit ? "a variable" : "an operator");
}

int ParseFormula(RecordList* list, const char* text, const uint8_t classes[kVariableCount],
                 CompileFailure* failure) {
    ParserState state;
    ParserState* p = &state;
    p->list = list;
    p->failure = failure;
    p->text = text;
    p->length = strlen(text);
    memcpy(p->classes, classes, sizeof p->classes);
    memset(p->loadCache, 0, sizeof p->loadCache);
    p->target = kEmptyOperand;
    p->acc = kEmptyOperand;
    p->cur = kEmptyOperand;
    p->pendingOp = 0;
    p->opSize = 4;

    for (p->position = 0; p->position <= p->length; p->position++) {
        char c = text[p->position];
        if (IsSizeDigit(c) && (p->position == 0 || text[p->position - 1] == ' ')) {
            p->opSize = c - '0';
            continue;
        }
        if (IsOperatorCharacter(c)) {
            p->pendingOp = c;
            continue;
        }
        bool atStatementEnd = IsStatementEndCharacter(c);
        if (!atStatementEnd && VariableNumber(c) == kNoVariable) {
            return FailOnCharacter(p, c);
        }
        if (!ReadOperand(p)) {
            return 0;
        }
        if (p->target.var == kNoVariable) {
            if (!OpenStatement(p)) {
                return 0;
            }
        } else if (p->acc.var == kNoVariable) {
            p->acc = p->cur;
            p->pendingOp = 0;
        } else if (!ApplyOperand(p, atStatementEnd)) {
            return 0;
        }
    }
    return 1;
}
