#include "support/formula_generator.h"

#include <stdio.h>
#include <string.h>

uint32_t NextRandom(TestRandom* random) {
    uint64_t z = (random->state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 16);
}

uint32_t RandomBelow(TestRandom* random, uint32_t bound) { return NextRandom(random) % bound; }

int RandomChance(TestRandom* random, uint32_t percent) { return RandomBelow(random, 100) < percent; }

namespace {

// A text being written, cut silently at its capacity.
struct Writer {
    char* out;
    uint32_t length;
    uint32_t capacity;
};

void Put(Writer* w, char c) {
    if (w->length + 1 < w->capacity) w->out[w->length++] = c;
    w->out[w->length] = '\0';
}
void PutText(Writer* w, const char* text) {
    while (*text) Put(w, *text++);
}
char Pick(TestRandom* random, const char* choices) {
    return choices[RandomBelow(random, uint32_t(strlen(choices)))];
}

// One or more spaces; mostly one, since two spaces change how a following
// statement's reads count in the classification.
void PutSpaces(TestRandom* random, Writer* w) {
    uint32_t n = RandomChance(random, 85) ? 1 : 2 + RandomBelow(random, 2);
    for (uint32_t i = 0; i < n; i++) Put(w, ' ');
}

// Suffixes of an operand: a byte part "1".."4" and, with memory forms, an
// index "W" "A" "B" "C", in either order, now and then one replacing an
// earlier one ("SAB" is S indexed by B).
void PutSuffixes(TestRandom* random, const GeneratorOptions* options, Writer* w, uint32_t partChance) {
    if (options->memoryForms && RandomChance(random, 12)) {
        Put(w, Pick(random, "WABC"));
        if (RandomChance(random, 10)) Put(w, Pick(random, "WABC"));
    }
    if (RandomChance(random, partChance)) {
        Put(w, Pick(random, "1234"));
        if (RandomChance(random, 5)) Put(w, Pick(random, "1234"));
    }
}

// An operand of a right-hand side. With no operator before it, only D, S, T
// and 0 can follow another operand (anything else would be read as a suffix).
void PutOperand(TestRandom* random, const GeneratorOptions* options, Writer* w, bool afterOperand) {
    const char* letters;
    if (afterOperand) {
        letters = options->memoryForms ? "DSTS0" : "SS0";
    } else {
        letters = options->memoryForms ? "WSDTABC01SSABC" : "WSABC01SSABC";
    }
    char letter = Pick(random, letters);
    Put(w, letter);
    if (letter == '0' || letter == '1') {
        // A suffix on a constant is refused; written now and then.
        if (RandomChance(random, 1)) Put(w, Pick(random, "A2"));
        return;
    }
    PutSuffixes(random, options, w, 15);
}

// "+", now and then a run such as "-^+" (the last one counts).
void PutOperator(TestRandom* random, Writer* w) {
    Put(w, Pick(random, "&|^+-+^-"));
    while (RandomChance(random, 6)) Put(w, Pick(random, "&|^+-"));
}

// target "=" right-hand side. Targets are registers or their bytes, and with
// memory forms a pointer variable or any variable with an index (a store).
void PutStatement(TestRandom* random, const GeneratorOptions* options, Writer* w) {
    if (options->memoryForms && RandomChance(random, 12)) {
        Put(w, Pick(random, "SDTSDTWABC"));
        char last = w->out[w->length - 1];
        if (last == 'W' || last == 'A' || last == 'B' || last == 'C') Put(w, Pick(random, "WABC"));
        else if (RandomChance(random, 25)) Put(w, Pick(random, "WABC"));
        if (RandomChance(random, 15)) Put(w, Pick(random, "1234"));
    } else {
        Put(w, Pick(random, "ABCABCW"));
        if (RandomChance(random, 20)) Put(w, Pick(random, "1234"));
    }
    Put(w, '=');
    if (RandomChance(random, 4)) PutOperator(random, w);  // before the first operand: ignored
    uint32_t operands = 1 + RandomBelow(random, 4);
    for (uint32_t i = 0; i < operands; i++) {
        bool withOperator = i > 0 && RandomChance(random, 92);
        if (withOperator) PutOperator(random, w);
        PutOperand(random, options, w, i > 0 && !withOperator);
    }
    if (RandomChance(random, 3)) PutOperator(random, w);  // after the last operand: ignored
}

// A number for a seed and the value ParseInt gives it: plain, signed, with
// leading zeros, or larger than 32 bits (it wraps).
uint32_t PutSeedNumber(TestRandom* random, Writer* w) {
    char digits[40];
    uint32_t value = NextRandom(random);
    switch (RandomBelow(random, 5)) {
    case 0:
        value = RandomBelow(random, 1000);
        snprintf(digits, sizeof digits, "%u", value);
        break;
    case 1:
        snprintf(digits, sizeof digits, "-%u", value);
        value = 0u - value;
        break;
    case 2:
        snprintf(digits, sizeof digits, "+00%u", value);
        break;
    case 3: {
        uint64_t big = (uint64_t(NextRandom(random)) << 20) | RandomBelow(random, 1u << 20);
        snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(big));
        value = uint32_t(big);
        break;
    }
    default:
        snprintf(digits, sizeof digits, "%u", value);
        break;
    }
    PutText(w, digits);
    return value;
}

void PutSeeds(TestRandom* random, Writer* w, GeneratedFormula* out) {
    uint32_t count = 1 + RandomBelow(random, 4);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t which = RandomBelow(random, 3);
        Put(w, RandomChance(random, 20) ? char('a' + which) : char('A' + which));
        Put(w, '=');
        uint32_t value = PutSeedNumber(random, w);
        uint32_t* seed = which == 0 ? &out->seedA : which == 1 ? &out->seedB : &out->seedC;
        *seed = value;  // a later assignment replaces an earlier one
        out->assigned |= 1u << which;
        Put(w, ' ');
    }
}

void PutStep(TestRandom* random, const GeneratorOptions* options, Writer* w) {
    if (RandomChance(random, 5)) PutSpaces(random, w);
    uint32_t statements = 1 + RandomBelow(random, options->maxStatements);
    for (uint32_t i = 0; i < statements; i++) {
        if (i > 0) {
            PutSpaces(random, w);
            if (RandomChance(random, 3)) {  // a stray operator between statements is ignored
                PutOperator(random, w);
                PutSpaces(random, w);
            }
        }
        if (i == 0 ? RandomChance(random, 70) : RandomChance(random, 12)) {
            Put(w, Pick(random, "1244"));  // a width token, alone or glued to the statement
            if (RandomChance(random, 85)) PutSpaces(random, w);
        }
        if (RandomChance(random, 3)) {
            if (w->length == 0 || w->out[w->length - 1] != ' ') Put(w, ' ');
            Put(w, '=');  // " =" before a statement is an empty target, skipped
        }
        PutStatement(random, options, w);
    }
    if (RandomChance(random, 5)) PutSpaces(random, w);
}

}  // namespace

void GenerateFormula(TestRandom* random, const GeneratorOptions* options, GeneratedFormula* out) {
    memset(out, 0, sizeof *out);
    Writer step = {out->step, 0, 256};  // the step formula buffer holds 255 characters
    PutStep(random, options, &step);
    // A step whose second character is "=" would be read as a seed
    // assignment ("A=A+S" sets A to 0): such a step gets a width token first.
    if (step.length >= 2 && step.out[1] == '=') {
        char body[kGeneratedTextCapacity];
        memcpy(body, out->step, sizeof body);
        step.length = 0;
        Put(&step, Pick(random, "124"));
        Put(&step, ' ');
        PutText(&step, body);
    }
    Writer text = {out->text, 0, kGeneratedTextCapacity};
    if (options->seeds && RandomChance(random, 60)) PutSeeds(random, &text, out);
    PutText(&text, out->step);
}
