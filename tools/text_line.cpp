#include "text_line.h"

int ReadTextLine(FILE* file, std::string* line) {
    line->clear();
    int c;
    while ((c = getc(file)) != EOF && c != '\n') line->push_back(char(c));
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return c != EOF || !line->empty();
}
