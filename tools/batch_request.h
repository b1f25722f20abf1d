// One line of `revcheck batch` read as a request:
//   {"id": ..., "formula": ..., "host": ..., "file2": ..., "file3": ..., "version": ...,
//    "require_all": true}
// "id", "version" and "require_all" optional, the others required, each a
// string or null; "require_all" is true or false: true asks, as
// --require-all does, that every file the request names (a path, not null)
// be measured.
// A string is taken as UTF-8 and handed to the library as those bytes; each
// field also has a byte form, "host_bytes" say, whose characters U+0000 to
// U+00FF stand for one byte each (the form of the tool's answers), so that a
// name that is not UTF-8 can be sent, and any name the tool prints can be
// sent back.
#pragma once

#include <string>

#include "json_text.h"

// Arrays and objects nested deeper than this anywhere in a line make it bad
// input: a request itself is one object of strings and numbers.
constexpr int kRequestNestingMost = 16;

enum BatchField { kFieldFormula, kFieldHost, kFieldFile2, kFieldFile3, kFieldVersion, kBatchFieldCount };

struct BatchRequest {
    bool hasId;
    Json id;     // a string, or an integer of at most 64 bits: echoed as it came
    bool valid;  // false: the line is bad input, problem says why
    std::string problem;
    bool requireAll;
    bool has[kBatchFieldCount];  // false: the field was null (or "version" missing)
    std::string fields[kBatchFieldCount];
};

// Reads one line (of at most kTextLineBytesMost bytes, without its line end)
// into *out. Every line gives a request; out->valid says whether it can be
// measured.
void ReadBatchRequest(const std::string& line, BatchRequest* out);
