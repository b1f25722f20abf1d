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
