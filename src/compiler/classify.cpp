// Classification: before parsing, each variable gets a class from the whole
// text, which tells the parser whether its incoming value is needed and so
// whether it may serve as a temporary.
#include "compiler/parse.h"

// An occurrence of a letter is an assignment when "=" follows it, directly
// or behind one byte-part digit: "A=" and "A2=" assign, "A+" and "SA" use.
static bool IsAssignmentAt(const char* text, size_t i) {
    char next = text[i + 1];
    if (next == '=') {
        return true;
    }
    return next >= '1' && next <= '4' && text[i + 2] == '=';
}

// A use counts as a read before an assignment unless the variable was
// assigned in the token just before, with one space between. In
// "A=S B=A C=C+B" A and B are read only after their assignments, C before;
// in "A=S B=C C=C+A" the use of A comes two tokens late and counts as a read.
static bool IsReadBeforeAssigned(const char* text, char letter, bool* occurs) {
    bool readBeforeAssign = false;
    bool assignedPrev = false;
    bool assignedNow = false;
    *occurs = false;
    for (size_t i = 0; text[i] != 0; i++) {
        if (text[i] == letter) {
            *occurs = true;
            if (IsAssignmentAt(text, i)) {
                assignedNow = true;
            } else if (!assignedPrev) {
                readBeforeAssign = true;
            }
        } else if (text[i] == ' ') {
            assignedPrev = assignedNow;
            assignedNow = false;
        }
    }
    return readBeforeAssign;
}

// W is Local; D, S, T are Pointer when named, else Free; the constants are
// Live; A, B, C are Free when not named, Live when read before assigned,
// else Local.
void ClassifyVariables(const char* text, uint8_t classes[kVariableCount]) {
    classes[kNoVariable] = kClassFree;
    classes[kVarW] = kClassLocal;
    classes[kVarZero] = kClassLive;
    classes[kVarOnes] = kClassLive;
    for (uint8_t v = kVarD; v <= kVarC; v++) {
        bool occurs = false;
        bool readBeforeAssign = IsReadBeforeAssigned(text, kVariableLetters[v], &occurs);
        if (!occurs) {
            classes[v] = kClassFree;
        } else if (v <= kVarT) {
            classes[v] = kClassPointer;
        } else {
            classes[v] = readBeforeAssign ? kClassLive : kClassLocal;
        }
    }
}
