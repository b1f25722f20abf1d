// The tool's JSON: read and written with nlohmann/json, objects keeping the
// order in which their fields are set ("result" first, as the README shows).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// The object on one line, in ASCII: every character outside printable ASCII
// is written \uXXXX (a byte sequence that is not UTF-8 as U+FFFD, so that the
// line stays valid JSON whatever it holds).
std::string DumpJsonLine(const Json& value);

// A string of bytes (a file name, a stamp, a formula: bytes, not necessarily
// UTF-8) as JSON text that gives them back exactly: each byte b becomes the
// character U+00bb, so that DumpJsonLine writes bytes outside printable ASCII
// as \u00XX and a script recovers the bytes as the code points (in Python
// value.encode("latin-1")). The bytes 6F 6E C3 A9 FF give "on\u00c3\u00a9\u00ff".
std::string BytesAsJsonText(const char* bytes);

// The reverse: the bytes that text (UTF-8, as nlohmann/json gives a string)
// stands for, one byte per character. 0 when a character is above U+00FF,
// which stands for no byte.
int BytesFromJsonText(const std::string& text, std::string* bytes);

// 1 when arrays and objects in text (strings' contents aside) nest deeper
// than most: "[[1]]" nests 2 deep. A scan of the brackets, made before the
// text is parsed, so that no text can make the parser or the value it
// builds recurse without bound. Text that is not JSON is scanned as far as
// it goes: the parser refuses it later.
int JsonNestsDeeperThan(const std::string& text, int most);

// Parses text as one JSON value. 1 with *value set; 0 with *problem saying
// why: the text is not JSON, or an object in it has the same key twice
// (which would let a reader that looks at the first of them see another
// request than the one answered).
int ParseJsonWithoutDuplicateKeys(const std::string& text, Json* value, std::string* problem);
