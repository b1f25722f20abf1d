#include "plain_reading.h"

#include <string.h>

namespace {

bool IsOperator(char c) { return c != 0 && strchr("&|^+-", c) != nullptr; }
bool IsPartDigit(char c) { return c >= '1' && c <= '4'; }
bool IsRegisterLetter(char c) { return c != 0 && strchr("WABC", c) != nullptr; }
bool IsConstant(char c) { return c == '0' || c == '1'; }

// One operand at text[*at]: its letter and any byte digit after it. A letter
// W, A, B or C after an operand would be an index, which the plain reading
// does not cover; D and T neither. 0 when the text holds no operand it covers.
int ReadOperand(const char* text, uint32_t* at, char* letter, uint8_t* part) {
    char c = text[*at];
    if (c == 0 || strchr("WABCS01", c) == nullptr) return 0;
    *letter = c;
    *part = 0;
    (*at)++;
    for (;;) {
        char next = text[*at];
        if (IsRegisterLetter(next)) return 0;  // an index
        if (!IsPartDigit(next)) break;
        if (IsConstant(c)) return 0;  // a constant has no bytes
        *part = uint8_t(next - '0');
        (*at)++;
    }
    return 1;
}

// statement = target "=" { operator | operand }, up to the next space.
int ReadStatement(const char* text, uint32_t* at, uint32_t width, PlainFormula* out) {
    if (out->statementCount == kPlainMaxStatements) return 0;
    PlainStatement* s = &out->statements[out->statementCount];
    s->start = *at;
    s->width = width;
    if (!ReadOperand(text, at, &s->target, &s->targetPart)) return 0;
    if (!IsRegisterLetter(s->target) || text[*at] != '=') return 0;  // S would be a store, a constant no target
    (*at)++;
    s->firstOperand = out->operandCount;
    s->operandCount = 0;
    char pending = 0;
    while (text[*at] != 0 && text[*at] != ' ') {
        if (IsOperator(text[*at])) {
            pending = text[(*at)++];
            continue;
        }
        if (out->operandCount == kPlainMaxOperands) return 0;
        PlainOperand* o = &out->operands[out->operandCount];
        if (!ReadOperand(text, at, &o->letter, &o->part)) return 0;
        o->op = pending;
        pending = 0;
        out->operandCount++;
        s->operandCount++;
        uint32_t extent = o->letter != 'S' ? 0 : o->part != 0 ? o->part : width;
        if (extent > out->stepBytes) out->stepBytes = extent;
    }
    s->length = *at - s->start;
    out->statementCount++;
    return 1;
}

uint32_t WidthMask(uint32_t width) { return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

uint32_t* ValueOf(PlainValues* values, char letter) {
    switch (letter) {
    case 'W': return &values->w;
    case 'A': return &values->a;
    case 'B': return &values->b;
    default: return &values->c;
    }
}

// Little-endian bytes of the data.
uint32_t DataAt(const uint8_t* data, uint32_t offset, uint32_t count) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; i++) value |= uint32_t(data[offset + i]) << (8 * i);
    return value;
}

uint32_t OperandValue(const PlainOperand* o, uint32_t width, PlainValues* values, const uint8_t* data) {
    if (o->letter == '0') return 0;
    if (o->letter == '1') return 0xFFFFFFFFu;
    if (o->letter == 'S') return o->part != 0 ? data[o->part - 1] : DataAt(data, 0, width);
    uint32_t value = *ValueOf(values, o->letter);
    return o->part != 0 ? (value >> (8 * (o->part - 1))) & 0xFF : value;
}

uint32_t Apply(char op, uint32_t running, uint32_t value) {
    switch (op) {
    case '&': return running & value;
    case '|': return running | value;
    case '^': return running ^ value;
    case '+': return running + value;
    case '-': return running - value;
    default: return value;  // no operator: the operand takes the running value's place
    }
}

void RunStatement(const PlainFormula* formula, const PlainStatement* s, PlainValues* values, const uint8_t* data) {
    if (s->operandCount == 0) return;  // "A=" says nothing
    const PlainOperand* operands = &formula->operands[s->firstOperand];
    bool byteWide = s->targetPart != 0;
    for (uint32_t i = 0; i < s->operandCount; i++) byteWide = byteWide || operands[i].part != 0;
    // An operator before the first operand has nothing to work on.
    uint32_t running = OperandValue(&operands[0], s->width, values, data);
    for (uint32_t i = 1; i < s->operandCount; i++)
        running = Apply(operands[i].op, running, OperandValue(&operands[i], s->width, values, data));
    uint32_t* target = ValueOf(values, s->target);
    uint32_t shift = s->targetPart != 0 ? 8 * (s->targetPart - 1) : 0;
    uint32_t mask = (byteWide ? 0xFFu : WidthMask(s->width)) << shift;
    *target = (*target & ~mask) | ((running << shift) & mask);
}

}  // namespace

int ReadPlainFormula(const char* step, PlainFormula* out) {
    memset(out, 0, sizeof *out);
    uint32_t width = 4;
    uint32_t at = 0;
    while (step[at] != 0) {
        if (step[at] == ' ') {
            at++;
            continue;
        }
        // A token: a width digit may lead it, and the rest is a statement.
        if (step[at] == '1' || step[at] == '2' || step[at] == '4') {
            width = uint32_t(step[at++] - '0');
            if (step[at] == ' ' || step[at] == 0) continue;
        }
        if (step[at] == '=') at++;  // " =A=A+S": an empty target is passed over
        while (IsOperator(step[at])) at++;  // an operator outside any statement counts for nothing
        if (step[at] == ' ' || step[at] == 0) continue;
        if (!ReadStatement(step, &at, width, out)) return 0;
    }
    return 1;
}

int RunPlainStep(const PlainFormula* formula, PlainValues* values, const uint8_t* data, uint32_t size) {
    if (size < formula->stepBytes) return 0;
    for (uint32_t i = 0; i < formula->statementCount; i++)
        RunStatement(formula, &formula->statements[i], values, data);
    return 1;
}

int RunPlainSteps(const PlainFormula* formula, uint32_t steps, PlainValues* values, const uint8_t* data,
                  uint32_t size) {
    if (uint64_t(steps) * formula->stepBytes > size) return 0;
    PlainValues v = *values;
    v.w = 0;
    for (uint32_t k = 0; k < steps; k++) {
        uint32_t offset = k * formula->stepBytes;
        RunPlainStep(formula, &v, data + offset, size - offset);
    }
    *values = v;
    return 1;
}
