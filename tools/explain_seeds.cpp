// Seed tokens that do not mean what they look like. The formula text begins
// with seed assignments, tokens whose second character is "=", separated by
// single spaces; the step formula is what follows. So "C=C+S" with no width
// token before it is the seed C = 0 and the default step runs; "A=0x10" is
// the seed 0; "A=99999999999" wraps to 0x4876E7FF; "X=5" sets nothing.
#include <ctype.h>
#include <string.h>

#include "entry/seeds.h"
#include "explain.h"
#include "hex_text.h"

namespace {

// Only the first 31 characters of a token are read.
constexpr size_t kSeedTokenRead = 31;

bool IsSeedLetter(char c) { return strchr("ABCabc", c) != nullptr && c != 0; }

// A value that reads like a right-hand side: it begins with an operand
// letter, or an operator follows a letter or digit ("C+S", "0-B"; not "-+7").
bool LooksLikeStatement(const std::string& value) {
    if (value.empty()) return false;
    if (strchr("WSDTABCwsdtabc", value[0]) != nullptr) return true;
    for (size_t i = 1; i < value.size(); i++)
        if (strchr("&|^+-", value[i]) != nullptr && isalnum((unsigned char)value[i - 1])) return true;
    return false;
}

// An optional sign and at least one digit, nothing else.
bool IsPlainDecimal(const std::string& value) {
    size_t at = (!value.empty() && (value[0] == '+' || value[0] == '-')) ? 1 : 0;
    if (at == value.size()) return false;
    for (size_t i = at; i < value.size(); i++)
        if (value[i] < '0' || value[i] > '9') return false;
    return true;
}

// The digits' value does not fit 32 bits (a sign aside: "-1" is 0xFFFFFFFF).
bool IsOver32Bits(const std::string& value) {
    uint64_t magnitude = 0;
    for (char c : value) {
        if (c < '0' || c > '9') continue;
        magnitude = magnitude * 10 + uint64_t(c - '0');
        if (magnitude > 0xFFFFFFFFull) return true;
    }
    return false;
}

void Add(std::vector<FormulaWarning>* out, WarningKind kind, const std::string& token, const std::string& message) {
    FormulaWarning w = {};
    w.kind = kind;
    w.statement = token;
    w.message = message;
    AddWarning(out, w);
}

void ExplainSeedToken(const std::string& token, bool endsText, std::vector<FormulaWarning>* out) {
    if (token.size() < 2) {  // two spaces and then "=": the space ends the token at once
        Add(out, kWarnUnknownSeed, token, "an empty seed token (a space before \"=\") is passed over");
        return;
    }
    std::string value = token.substr(2);
    std::string shown = HexWord(uint32_t(ParseInt(token.substr(0, kSeedTokenRead).c_str() + 2)));
    if (LooksLikeStatement(value)) {
        Add(out, kWarnReadAsSeed, token,
            std::string("read as a seed assignment (its second character is \"=\")") +
                (IsSeedLetter(token[0]) ? ", which sets " + std::string(1, char(token[0] & ~0x20)) + " to " + shown
                                        : "") +
                (endsText ? ", and the default step formula runs" : "") +
                "; put a width token such as \"4 \" before the step formula");
        return;
    }
    if (!IsSeedLetter(token[0])) {
        Add(out, kWarnUnknownSeed, token,
            std::string("the seed letter '") + token[0] + "' is not A, B or C: the token is passed over");
        return;
    }
    if (token.size() > kSeedTokenRead) {
        Add(out, kWarnSeedValue, token,
            "only the first 31 characters of a seed token are read: the seed is " + shown);
    } else if (!IsPlainDecimal(value)) {
        Add(out, kWarnSeedValue, token, "the seed is not a decimal number: it is read as " + shown);
    } else if (IsOver32Bits(value)) {
        Add(out, kWarnSeedValue, token, "the seed does not fit 32 bits: it wraps to " + shown);
    }
}

}  // namespace

void ExplainSeeds(const char* formula, std::vector<FormulaWarning>* out) {
    if (formula == nullptr) return;
    // The same walk as the split of the text: tokens end at a single space.
    const char* cursor = formula;
    while (cursor[0] != 0 && cursor[1] == '=') {
        const char* space = strchr(cursor, ' ');
        size_t length = space ? size_t(space - cursor) : strlen(cursor);
        ExplainSeedToken(std::string(cursor, length), space == nullptr || space[1] == 0, out);
        if (space == nullptr) break;
        cursor = space + 1;
    }
}
