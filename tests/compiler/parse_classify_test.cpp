// Classification: from the whole text, whether each variable's incoming
// value is needed, which decides whether the parser may use it as a
// temporary.
#include <gtest/gtest.h>

#include <string>

#include "compiler/parse.h"

namespace {

// The classes of W, D, S, T, A, B, C, 0, 1 as letters: F Free, L Local,
// V Live, P Pointer.
std::string ClassLetters(const char* text) {
    uint8_t classes[kVariableCount];
    ClassifyVariables(text, classes);
    std::string letters;
    for (uint8_t v = kVarW; v < kVariableCount; v++) {
        letters += "FLVPC"[classes[v]];
    }
    return letters;
}

TEST(ParseClassify, ClassesOfTheVariables) {
    struct Case {
        const char* text;
        const char* classes;  // W D S T A B C 0 1
    } const cases[] = {
        {"4 B=B+S C=C^B", "LFPFFVVVV"},
        // A and B are read in the token after their assignment; C before its own.
        {"A=S B=A C=C+B", "LFPFLLVVV"},
        // Two tokens later the use of A counts as a read before assignment;
        // B is assigned and never read.
        {"A=S B=C C=C+A", "LFPFVLVVV"},
        // So do two spaces in a row.
        {"A=S  B=A", "LFPFVLFVV"},
        // Assigned and never read, or read only after: Local.
        {"C=A+B A=S+S", "LFPFVVLVV"},
        // A byte-part digit between the letter and "=" still makes an assignment.
        {"A2=S B=A", "LFPFLLFVV"},
        // An index suffix is a use.
        {"A=S B=SA", "LFPFLLFVV"},
        {"B=SA", "LFPFVLFVV"},
        // Every pointer letter that occurs is a Pointer, read or written.
        {"D=T", "LPFPFFFVV"},
        // W is Local whatever the text does with it.
        {"A=W+W", "LFFFLFFVV"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassLetters(c.text), c.classes) << "\"" << c.text << "\"";
    }
}

}  // namespace
