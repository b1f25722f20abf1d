// Looking ahead in the formula text: the parser decides what may be
// overwritten by asking whether a letter is still named later on.
#include "compiler/parse.h"

// Ranges are clipped to the text, so a range that starts behind the NUL is
// empty.
static size_t ClipToText(const ParserState* p, size_t position) {
    return position < p->length ? position : p->length;
}

bool LetterOccurs(const ParserState* p, size_t from, size_t to, char letter) {
    to = ClipToText(p, to);
    for (size_t i = ClipToText(p, from); i < to; i++) {
        if (p->text[i] == letter) {
            return true;
        }
    }
    return false;
}

// "Not followed by =" looks at the one character after the letter: in
// "A=A+S B=S" the S of "B=S" is a use, and so is the B of "B2=S".
bool LetterUsed(const ParserState* p, size_t from, size_t to, char letter) {
    to = ClipToText(p, to);
    for (size_t i = ClipToText(p, from); i < to; i++) {
        if (p->text[i] == letter && p->text[i + 1] != '=') {
            return true;
        }
    }
    return false;
}

size_t StatementEnd(const ParserState* p, size_t position) {
    size_t end = ClipToText(p, position);
    while (end < p->length && p->text[end] != ' ') {
        end++;
    }
    return end;
}
