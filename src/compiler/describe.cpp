// The text form of operands and records (see describe.h).
#include "compiler/describe.h"

#include <stdio.h>

// Indexed by the record's op, so the order must match the operator values from kOpMove to kOpSub;
// the rotation and NOT have no sign here and need branches of their own.
static const char* const kAssignmentSigns[] = {"=", "&=", "|=", "^=", "+=", "-="};

// The bounds check keeps a damaged variable number from reading past the letter table; it prints
// as "?".
static char LetterOf(uint8_t var) {
    return var < kVariableCount ? kVariableLetters[var] : '?';
}

void DescribeOperand(Operand o, char* out, size_t size) {
    if (size == 0) {
        return;
    }
    if (o.var == kNoVariable) {
        snprintf(out, size, "-");
    } else if (o.var == kVarZero || o.var == kVarOnes) {
        // A byte part on a constant (from the byte defaults) changes nothing.
        snprintf(out, size, "%s", o.var == kVarZero ? "0" : "~0");
    } else if (IsMemory(o)) {
        // Stays empty for part 0, so the two formats below serve both "[S]" and "[S]1".
        char part[4] = "";
        if (o.part != 0) {
            snprintf(part, sizeof part, "%u", o.part);
        }
        if (o.index != 0) {
            snprintf(out, size, "[%c+%c]%s", LetterOf(o.var), LetterOf(o.index), part);
        } else {
            snprintf(out, size, "[%c]%s", LetterOf(o.var), part);
        }
    } else if (o.part != 0) {
        snprintf(out, size, "%c%u", LetterOf(o.var), o.part);
    } else {
        snprintf(out, size, "%c", LetterOf(o.var));
    }
}

void DescribeOpRecord(const OpRecord* r, char* out, size_t size) {
    if (size == 0) {
        return;
    }
    char dst[16];
    char src[16];
    DescribeOperand(r->dst, dst, sizeof dst);
    DescribeOperand(r->src, src, sizeof src);
    // Tested before the operator branches because size here is the amount added to the pointer,
    // not an access width: size 4 on S gives "S += 4".
    if (IsPointerAdvance(r)) {
        snprintf(out, size, "%c += %d", LetterOf(r->dst.var), r->size);
    } else if (r->op == kOpRotate) {
        snprintf(out, size, "rotate %s", dst);
    } else if (r->op == kOpNot) {
        // The source of a NOT is empty and would print as "-", so it is left out.
        snprintf(out, size, "not %s (%d)", dst, r->size);
    } else if (r->op <= kOpSub) {
        snprintf(out, size, "%s %s %s (%d)", dst, kAssignmentSigns[r->op], src, r->size);
    } else {
        snprintf(out, size, "%s op%u %s (%d)", dst, r->op, src, r->size);
    }
}
