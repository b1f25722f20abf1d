// Reading a text file one line at a time, for lint's FILE and batch's
// standard input, in bounded memory whatever the input holds.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

// The longest line kept: a longer one is bad input, and its bytes are read
// and dropped.
constexpr size_t kTextLineBytesMost = 64 * 1024;

// How far a line may run without a line end before the input is taken as
// not being lines of text at all (/dev/zero, a disk image): reading stops
// there, so that no input keeps a command reading for ever.
constexpr uint64_t kTextLineRunMost = uint64_t(64) << 20;

struct TextLine {
    std::string text;  // the line without its line end; empty when it is too long
    uint64_t length;   // its length in bytes, also when too long
    bool tooLong;      // longer than kTextLineBytesMost: text holds nothing
    bool endless;      // no line end within kTextLineRunMost: reading stops after this line
};

// The next line of file: a line feed, or a carriage return and line feed,
// ends it. A NUL byte is kept as a byte of the line, so that it cannot join
// a line to the next. 0 at the end of the file or when it cannot be read
// (ferror tells which).
int ReadTextLine(FILE* file, TextLine* line);

// What the commands say of a line too long: "the line is longer than 65536
// bytes (70000 bytes)", and of one that has no end: "line 1 runs on for
// 67108864 bytes without a line end".
std::string DescribeLongLine(const TextLine& line);
std::string DescribeEndlessLine(uint64_t number);
