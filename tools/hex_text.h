// Text forms the tool prints: hex words and bytes, and JSON strings.
#pragma once

#include <stdint.h>

#include <string>

// "0x" and eight upper-case hex digits: 0x44202C3E.
std::string HexWord(uint32_t value);

// Each byte as two upper-case hex digits, no spaces: {0x8B, 0x06} gives "8B06".
std::string HexBytes(const uint8_t* bytes, uint32_t count);

// text as a JSON string literal, quotes included, that stands for its bytes
// (all of them, a NUL byte too)
// one character per byte: printable ASCII as it is (quote and backslash
// escaped), every other byte b as \u00xx with xx its hex value in lower
// case. The literal is ASCII, so valid JSON whatever the bytes (names and
// formulas need not be UTF-8, and the stamp's name may be cut inside a
// character); a script gets the exact bytes back as the code points of the
// string, which are all below 256 (in Python: value.encode("latin-1")). For
// example the bytes 6F 6E C3 A9 FF give "on\u00c3\u00a9\u00ff", as
// nlohmann/json writes them in the other commands' output.
std::string JsonString(const std::string& text);
