#include "warning_text.h"

#include "hex_text.h"

namespace {

std::string JsonValues(uint32_t a, uint32_t b, uint32_t c) {
    return "{\"a\":\"" + HexWord(a) + "\",\"b\":\"" + HexWord(b) + "\",\"c\":\"" + HexWord(c) + "\"}";
}

std::string CounterexampleJson(const Counterexample& e) {
    std::string json = "{\"steps\":" + std::to_string(e.steps);
    json += ",\"start\":" + JsonValues(e.startA, e.startB, e.startC);
    json += ",\"data\":[";
    for (uint32_t i = 0; i < kCounterexampleWords; i++) json += (i ? ",\"" : "\"") + HexWord(e.data[i]) + "\"";
    json += "],\"plain\":" + JsonValues(e.plainA, e.plainB, e.plainC);
    json += ",\"code\":" + JsonValues(e.codeA, e.codeB, e.codeC) + "}";
    return json;
}

std::string TextValues(uint32_t a, uint32_t b, uint32_t c) {
    return "A=" + HexWord(a) + " B=" + HexWord(b) + " C=" + HexWord(c);
}

}  // namespace

std::string WarningsJson(const std::vector<FormulaWarning>& warnings) {
    std::string json = "[";
    for (size_t i = 0; i < warnings.size(); i++) {
        const FormulaWarning& w = warnings[i];
        json += i ? ",{" : "{";
        json += "\"kind\":" + JsonString(WarningKindName(w.kind));
        json += ",\"statement\":" + JsonString(w.statement.c_str());
        json += ",\"number\":" + std::to_string(w.statementNumber);
        json += ",\"cause\":" + JsonString(w.cause.c_str());
        json += ",\"message\":" + JsonString(w.message.c_str());
        if (w.hasCounterexample) json += ",\"counterexample\":" + CounterexampleJson(w.example);
        if (w.more) json += ",\"more\":" + std::to_string(w.more);
        json += "}";
    }
    return json + "]";
}

std::vector<std::string> WarningsText(const std::vector<FormulaWarning>& warnings) {
    std::vector<std::string> lines;
    for (const FormulaWarning& w : warnings) {
        std::string where = w.statementNumber ? "statement " + std::to_string(w.statementNumber) + " " : "";
        std::string more = w.more ? " (" + std::to_string(w.more) + " more of this kind left out)" : "";
        lines.push_back(std::string(WarningKindName(w.kind)) + ": " + where + "\"" + w.statement + "\": " + w.message +
                        more);
        if (!w.hasCounterexample) continue;
        const Counterexample& e = w.example;
        std::string data;
        for (uint32_t i = 0; i < kCounterexampleWords; i++) data += " " + HexWord(e.data[i]);
        lines.push_back("  from " + TextValues(e.startA, e.startB, e.startC) + ", " + std::to_string(e.steps) +
                        (e.steps == 1 ? " step" : " steps") + " over the data words" + data);
        lines.push_back("  plain reading " + TextValues(e.plainA, e.plainB, e.plainC));
        lines.push_back("  code          " + TextValues(e.codeA, e.codeB, e.codeC));
    }
    return lines;
}
