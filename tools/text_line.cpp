#include "text_line.h"

int ReadTextLine(FILE* file, TextLine* line) {
    line->text.clear();
    line->length = 0;
    line->tooLong = false;
    line->endless = false;
    int c;
    // One byte more than the bound is kept, for the carriage return of a
    // line of exactly kTextLineBytesMost bytes that ends in CR LF.
    while ((c = getc(file)) != EOF && c != '\n') {
        line->length++;
        if (line->length <= kTextLineBytesMost + 1) {
            line->text.push_back(char(c));
        } else if (line->length == kTextLineRunMost) {
            line->endless = true;
            break;
        }
    }
    if (c == EOF && line->length == 0) return 0;
    if (line->length <= kTextLineBytesMost + 1 && !line->text.empty() && line->text.back() == '\r') {
        line->text.pop_back();
        line->length--;
    }
    if (line->length > kTextLineBytesMost) {
        line->tooLong = true;
        line->text.clear();
    }
    return 1;
}

std::string DescribeLongLine(const TextLine& line) {
    return "the line is longer than " + std::to_string(kTextLineBytesMost) + " bytes (" + std::to_string(line.length) +
           " bytes)";
}

std::string DescribeEndlessLine(uint64_t number) {
    return "line " + std::to_string(number) + " runs on for " + std::to_string(kTextLineRunMost) +
           " bytes without a line end";
}
