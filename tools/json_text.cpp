#include "json_text.h"

#include <unordered_set>
#include <vector>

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

int BytesFromJsonText(const std::string& text, std::string* bytes) {
    bytes->clear();
    // The parser hands over valid UTF-8: a byte below 0x80 is a character
    // of its own, and U+0080..U+00FF are the two bytes C2 or C3, then one.
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            bytes->push_back(char(lead));
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size()) {
            bytes->push_back(char(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
        } else {
            return 0;
        }
    }
    return 1;
}

int JsonNestsDeeperThan(const std::string& text, int most) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                i++;  // the escaped character, a quote say, does not end the string
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > most) return 1;
        } else if ((c == ']' || c == '}') && depth > 0) {
            depth--;
        }
    }
    return 0;
}

int ParseJsonWithoutDuplicateKeys(const std::string& text, Json* value, std::string* problem) {
    // The keys seen so far in each object open on the way in, by depth: an
    // object that starts at depth d holds its keys at depth d + 1.
    std::vector<std::unordered_set<std::string>> keysOfObjectAt;
    std::string duplicate;
    bool sawDuplicate = false;
    auto watchKeys = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
            if (keysOfObjectAt.size() <= size_t(depth)) keysOfObjectAt.resize(size_t(depth) + 1);
            keysOfObjectAt[size_t(depth)].clear();
        } else if (event == Json::parse_event_t::key && depth > 0) {
            const std::string& key = parsed.get_ref<const std::string&>();
            if (!keysOfObjectAt[size_t(depth) - 1].insert(key).second && !sawDuplicate) {
                sawDuplicate = true;
                duplicate = key;
            }
        }
        return true;
    };
    *value = Json::parse(text, watchKeys, false);
    if (value->is_discarded()) {
        *problem = "the line is not JSON";
        return 0;
    }
    if (sawDuplicate) {
        *problem = "the key " + DumpJsonLine(Json(duplicate)) + " stands twice in one object";
        return 0;
    }
    return 1;
}
