#include "lint_command.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "explain.h"
#include "hex_text.h"
#include "step_analysis.h"
#include "text_line.h"
#include "tool_platform.h"
#include "warning_text.h"

// The trace is larger than a thread's stack should carry.
static CompileTrace trace;

// Why a line is no formula to judge; "" when it is one.
static std::string BadInput(const TextLine& line) {
    if (line.tooLong) return "bad input: " + DescribeLongLine(line);
    size_t nul = line.text.find('\0');
    if (nul != std::string::npos)
        return "bad input: the line holds a NUL byte at " + std::to_string(nul + 1) +
               ", where the library would end the formula";
    return "";
}

// The JSON line of one formula line.
static std::string LintLine(uint64_t number, const TextLine& line, int* anyWarning) {
    std::string json = "{\"line\":" + std::to_string(number);
    json += ",\"formula\":" + JsonString(line.text);
    std::string bad = BadInput(line);
    if (!bad.empty()) {
        *anyWarning = 1;
        return json + ",\"result\":0,\"refused\":true,\"reason\":" + JsonString(bad) + ",\"warnings\":[]}";
    }
    const char* formula = line.text.c_str();
    StepAnalysis analysis;
    AnalyseFormula(formula, &trace, &analysis);
    std::vector<FormulaWarning> warnings;
    ExplainFormula(formula, &analysis, &trace, &warnings);
    if (!analysis.compiled || !warnings.empty()) *anyWarning = 1;
    json += ",\"result\":" + std::to_string(analysis.compiled);
    json += std::string(",\"refused\":") + (analysis.refused ? "true" : "false");
    json += ",\"reason\":" + JsonString(analysis.reason);
    // As in the compile view: where compilation failed.
    if (!analysis.compiled && !analysis.tooLong) json += ",\"position\":" + std::to_string(analysis.failure.position);
    return json + ",\"warnings\":" + WarningsJson(warnings) + "}";
}

int RunLintCommand(const ToolOptions* options) {
    const char* path = options->arguments[0];
    bool fromStdin = strcmp(path, "-") == 0;
    FILE* file = fromStdin ? stdin : OpenFileToRead(path);
    if (file == nullptr) {
        fprintf(stderr, "revcheck: cannot read '%s'\n", path);
        return 2;
    }
    std::string name = fromStdin ? std::string("standard input") : "'" + std::string(path) + "'";
    int anyWarning = 0;
    int endless = 0;
    TextLine line;
    for (uint64_t number = 1; !endless && ReadTextLine(file, &line); number++) {
        // Empty lines and comments hold no formula.
        if (!line.tooLong && (line.text.empty() || line.text[0] == '#')) continue;
        printf("%s\n", LintLine(number, line, &anyWarning).c_str());
        if (line.endless) {
            fprintf(stderr, "revcheck: cannot read %s: %s\n", name.c_str(), DescribeEndlessLine(number).c_str());
            endless = 1;
        }
    }
    // A read that failed (FILE is a folder, say) ends the lines as the end of
    // the file does: it must not pass for a file without warnings.
    int unreadable = ferror(file);
    if (!fromStdin) fclose(file);
    fflush(stdout);
    if (unreadable) fprintf(stderr, "revcheck: cannot read %s\n", name.c_str());
    if (unreadable || endless) return 2;
    return options->strict && anyWarning ? 1 : 0;
}
