#include "text_line.h"

// The stream is locked once a line rather than once a byte: getc takes the
// stream's lock for each byte as soon as the process has a second thread
// (batch's workers), which made reading the lines the batch's bottleneck.
#ifdef _WIN32
#define LockStream _lock_file
#define UnlockStream _unlock_file
#define GetByteLocked _getc_nolock
#else
#define LockStream flockfile
#define UnlockStream funlockfile
#define GetByteLocked getc_unlocked
#endif

int ReadTextLine(FILE* file, TextLine* line) {
    line->text.clear();
    line->length = 0;
    line->tooLong = false;
    line->endless = false;
    int c;
    LockStream(file);
    // One byte more than the bound is kept, for the carriage return of a
    // line of exactly kTextLineBytesMost bytes that ends in CR LF.
    while ((c = GetByteLocked(file)) != EOF && c != '\n') {
        line->length++;
        if (line->length <= kTextLineBytesMost + 1) {
            line->text.push_back(char(c));
        } else if (line->length == kTextLineRunMost) {
            line->endless = true;
            break;
        }
    }
    UnlockStream(file);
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
