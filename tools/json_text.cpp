#include "json_text.h"

std::string DumpJsonLine(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

std::string BytesAsJsonText(const char* bytes) {
    std::string text;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes); *p; p++) {
        if (*p < 0x80) {
            text += char(*p);
        } else {
            text += char(0xC0 | (*p >> 6));  // U+0080..U+00FF in two UTF-8 bytes
            text += char(0x80 | (*p & 0x3F));
        }
    }
    return text;
}
