#include "compile_command.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "compiler/describe.h"
#include "disassemble.h"
#include "hex_text.h"
#include "step_analysis.h"

// The trace is larger than a thread's stack should carry.
static CompileTrace trace;

static std::vector<std::string> DescribeRecords(const OpRecord* records, uint32_t count) {
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < count; i++) {
        char line[96];
        DescribeOpRecord(&records[i], line, sizeof line);
        lines.push_back(line);
    }
    return lines;
}

static std::string JsonArray(const std::vector<std::string>& lines) {
    std::string json = "[";
    for (size_t i = 0; i < lines.size(); i++) json += (i ? "," : "") + JsonString(lines[i].c_str());
    return json + "]";
}

// Text lines are "label     value": the label in a column of ten.
static void PrintLabelled(const char* label, const std::string& value) {
    printf("%-10s%s\n", label, value.c_str());
}

static void PrintList(const char* label, const std::vector<std::string>& lines, const char* none) {
    if (lines.empty()) {
        PrintLabelled(label, none);
        return;
    }
    for (size_t i = 0; i < lines.size(); i++) PrintLabelled(i ? "" : label, lines[i]);
}

int RunCompileCommand(const ToolOptions* options) {
    StepAnalysis analysis;
    AnalyseFormula(options->arguments[0], &trace, &analysis);
    std::vector<std::string> parsed, finalRecords, disassembly;
    if (analysis.compiled) {
        parsed = DescribeRecords(trace.parsed, trace.parsedCount);
        finalRecords = DescribeRecords(trace.final, trace.finalCount);
        Disassemble(analysis.code, analysis.codeSize, &disassembly);
    }
    std::string code = HexBytes(analysis.code, analysis.codeSize);
    std::string init = HexBytes(analysis.initCode, analysis.initCodeSize);

    if (options->json) {
        std::string json = "{\"result\":" + std::to_string(analysis.compiled);
        json += ",\"code\":\"" + code + "\"";
        json += ",\"init\":\"" + init + "\"";
        json += ",\"seeds\":{\"a\":\"" + HexWord(analysis.seedA) + "\",\"b\":\"" + HexWord(analysis.seedB) +
                "\",\"c\":\"" + HexWord(analysis.seedC) + "\"}";
        json += ",\"step\":" + JsonString(analysis.tooLong ? "" : analysis.step);
        json += ",\"parsed\":" + JsonArray(parsed);
        json += ",\"final\":" + JsonArray(finalRecords);
        json += std::string(",\"refused\":") + (analysis.refused ? "true" : "false");
        json += ",\"reason\":" + JsonString(analysis.reason);
        // Where compilation failed: the 0-based character of the step
        // formula, or -1 when no single character is to blame.
        if (!analysis.compiled && !analysis.tooLong)
            json += ",\"position\":" + std::to_string(analysis.failure.position);
        if (CanDisassemble()) json += ",\"disassembly\":" + JsonArray(disassembly);
        json += "}";
        printf("%s\n", json.c_str());
    } else {
        PrintLabelled("seeds", "A=" + HexWord(analysis.seedA) + " B=" + HexWord(analysis.seedB) +
                                   " C=" + HexWord(analysis.seedC));
        PrintLabelled("step", analysis.tooLong ? "(longer than 255 characters)" : analysis.step);
        if (analysis.compiled) {
            PrintList("parsed", parsed, "(no records)");
            PrintList("final", finalRecords, "(no records)");
            PrintLabelled("code", code + " (" + std::to_string(analysis.codeSize) + " bytes)");
            PrintLabelled("init", init + " (" + std::to_string(analysis.initCodeSize) + " bytes)");
            if (CanDisassemble()) PrintList("disasm", disassembly, "(no instructions)");
        }
        PrintLabelled("refused", analysis.refused ? std::string("yes: ") + analysis.reason : "no");
    }
    fflush(stdout);

    // A step that compiles is shown, refused or not: "refused" says whether
    // CheckRevision would run it.
    if (!analysis.compiled) {
        fprintf(stderr, "revcheck: %s\n", analysis.reason);
        return 1;
    }
    return 0;
}
