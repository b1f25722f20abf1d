// Text forms the tool prints: hex words and bytes, and JSON strings.
#pragma once

#include <stdint.h>

#include <string>

// "0x" and eight upper-case hex digits: 0x44202C3E.
std::string HexWord(uint32_t value);

// Each byte as two upper-case hex digits, no spaces: {0x8B, 0x06} gives "8B06".
std::string HexBytes(const uint8_t* bytes, uint32_t count);

// text as a JSON string literal, quotes included. Quotes, backslashes and
// control characters are escaped; other bytes pass as they are.
std::string JsonString(const char* text);
