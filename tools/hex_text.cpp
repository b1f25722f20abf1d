/*
 * Turns words, bytes and text into printable strings, each function building its result afresh
 * with no shared state.
 */
#include "hex_text.h"

#include <stdio.h>

std::string HexWord(uint32_t value) {
    // Ten characters and the terminating NUL.
    char text[11];
    snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string HexBytes(const uint8_t* bytes, uint32_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (uint32_t i = 0; i < count; i++) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, 0xC3 would be negative and print as ffffffc3, overrunning the four
        // digits.
        unsigned char byte = (unsigned char)c;
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte > 0x7E) {
            // Backslash, u, four digits and the NUL.
            char escape[7];
            snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}
