#include "lint_command.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "explain.h"
#include "hex_text.h"
#include "step_analysis.h"
#include "text_line.h"
#include "warning_text.h"

// The trace is larger than a thread's stack should carry.
static CompileTrace trace;

int RunLintCommand(const ToolOptions* options) {
    FILE* file = fopen(options->arguments[0], "rb");
    if (file == nullptr) {
        fprintf(stderr, "revcheck: cannot read '%s'\n", options->arguments[0]);
        return 2;
    }
    int anyWarning = 0;
    std::string formula;
    for (uint32_t number = 1; ReadTextLine(file, &formula); number++) {
        if (formula.empty()) continue;
        StepAnalysis analysis;
        AnalyseFormula(formula.c_str(), &trace, &analysis);
        std::vector<FormulaWarning> warnings;
        ExplainFormula(formula.c_str(), &analysis, &trace, &warnings);
        if (!analysis.compiled || !warnings.empty()) anyWarning = 1;
        std::string json = "{\"line\":" + std::to_string(number);
        json += ",\"formula\":" + JsonString(formula.c_str());
        json += ",\"result\":" + std::to_string(analysis.compiled);
        json += std::string(",\"refused\":") + (analysis.refused ? "true" : "false");
        json += ",\"reason\":" + JsonString(analysis.reason);
        // As in the compile view: where compilation failed.
        if (!analysis.compiled && !analysis.tooLong) json += ",\"position\":" + std::to_string(analysis.failure.position);
        json += ",\"warnings\":" + WarningsJson(warnings) + "}";
        printf("%s\n", json.c_str());
    }
    // A read that failed (FILE is a folder, say) ends the lines as the end of
    // the file does: it must not pass for a file without warnings.
    int unreadable = ferror(file);
    fclose(file);
    fflush(stdout);
    if (unreadable) {
        fprintf(stderr, "revcheck: cannot read '%s'\n", options->arguments[0]);
        return 2;
    }
    return options->strict && anyWarning ? 1 : 0;
}
