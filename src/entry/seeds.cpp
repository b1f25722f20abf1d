// Seed assignments and the step formula.
//
// A formula text begins with seed assignments, tokens whose second character
// is "=", separated by single spaces; whatever follows them is the step
// formula. "A=100 B=200 C=300 4 A=A^S B=B+A" gives the seeds 100, 200, 300
// and the step formula "4 A=A^S B=B+A".
#include "entry/seeds.h"

#include <string.h>

#include "program/hash_program.h"

// One width token and two statements: B adds the word read through S, C
// takes C XOR B.
const char kDefaultStepFormula[] = "4 B=B+S C=C^B";

// A token counts with its first 31 characters; the rest is passed over.
constexpr uint32_t kTokenCapacity = 32;

// Only tab, line feed, vertical tab, form feed, carriage return and space are
// skipped before a number. Bytes of 128 and above are not white space here,
// whatever the C library's locale says.
static int IsSkippedBeforeNumber(unsigned char c) { return (c >= 9 && c <= 13) || c == 32; }

// value = value * 10 + digit for each decimal digit, modulo 2^32; one optional
// sign. "12abc" gives 12, "x" gives 0, "4294967297" gives 1, "-1" gives
// 0xFFFFFFFF.
int32_t ParseInt(const char* text) {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    while (IsSkippedBeforeNumber(*at)) at++;
    int negative = 0;
    if (*at == '+' || *at == '-') {
        negative = *at == '-';
        at++;
    }
    uint32_t value = 0;
    while (*at >= '0' && *at <= '9') {
        value = value * 10u + static_cast<uint32_t>(*at - '0');
        at++;
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

// The seed a token's first letter selects, or null: a token such as "X=5" or
// "==5", and the empty token of a space followed by "=", select none and are
// passed over.
static uint32_t* SelectSeed(char letter, uint32_t* seedA, uint32_t* seedB, uint32_t* seedC) {
    switch (letter) {
        case 'A': case 'a': return seedA;
        case 'B': case 'b': return seedB;
        case 'C': case 'c': return seedC;
        default: return nullptr;
    }
}

int ParseSeeds(const char* formula, uint32_t* seedA, uint32_t* seedB, uint32_t* seedC, char* stepFormula) {
    if (formula == nullptr) return 1;

    // Each seed assignment: a token up to the next space (only the space ends
    // it; a tab belongs to the token), the number after its "=". Two spaces in
    // a row end the assignments: the cursor then stands on the second space.
    const char* cursor = formula;
    while (cursor[0] != '\0' && cursor[1] == '=') {
        const char* end = cursor;
        while (*end != '\0' && *end != ' ') end++;

        char token[kTokenCapacity];
        uint32_t length = static_cast<uint32_t>(end - cursor);
        if (length > kTokenCapacity - 1) length = kTokenCapacity - 1;
        memcpy(token, cursor, length);
        token[length] = '\0';

        uint32_t* seed = SelectSeed(token[0], seedA, seedB, seedC);
        if (seed != nullptr) *seed = static_cast<uint32_t>(ParseInt(token + 2));

        if (*end != ' ') return 1;  // the text ends with this token: no step formula
        cursor = end + 1;
    }

    // The rest, leading spaces and all, is the step formula. One that does not
    // fit the buffer is refused rather than cut: a cut formula would compute a
    // different checksum without saying so.
    if (*cursor == '\0') return 1;
    size_t length = strlen(cursor);
    if (length > kStepFormulaCapacity - 1) return 0;
    memcpy(stepFormula, cursor, length + 1);
    return 1;
}
