#include "measure_command.h"

#include <stdio.h>

#include <string>

#include "entry/entry.h"
#include "hex_text.h"
#include "platform/platform.h"
#include "step_analysis.h"

static void PrintText(uint32_t version, const char* stamp, uint32_t checksum) {
    printf("version   %s\n", HexWord(version).c_str());
    if (stamp[0])
        printf("stamp     %s\n", stamp);
    else
        printf("stamp\n");
    printf("checksum  %s\n", HexWord(checksum).c_str());
}

// {"result":1,"version":"0x02000B2C","stamp":"one.dll 12/31/99 23:59:58 1500",
//  "checksum":"0x44202C3E","a":"0xAC277C24","b":"0x79BE524B","c":"0x44202C3E"}
static void PrintJson(int result, uint32_t version, const char* stamp, uint32_t checksum,
                      const RevisionReport* report) {
    std::string json = "{\"result\":" + std::to_string(result);
    json += ",\"version\":\"" + HexWord(version) + "\"";
    json += ",\"stamp\":" + JsonString(stamp);
    json += ",\"checksum\":\"" + HexWord(checksum) + "\"";
    json += ",\"a\":\"" + HexWord(report->a) + "\"";
    json += ",\"b\":\"" + HexWord(report->b) + "\"";
    json += ",\"c\":\"" + HexWord(report->c) + "\"";
    json += "}";
    printf("%s\n", json.c_str());
}

// For --verbose: what became of each file, on standard error. Only whole
// 1024-byte blocks are run, so a shorter file is opened but adds nothing.
static const char* FileState(const char* path, int mapped) {
    if (!mapped) return "skipped (missing, cannot be opened, empty, or of 4 GiB or more)";
    DirectoryEntry entry;
    if (FindDirectoryEntry(path, &entry) && entry.sizeLow < 1024)
        return "opened, but shorter than one 1024-byte block: nothing measured";
    return "measured";
}

static void PrintFilesMeasured(const char* hostPath, const ToolOptions* options,
                               const RevisionReport* report) {
    const char* labels[3] = {"host", "file2", "file3"};
    const char* paths[3] = {hostPath, options->arguments[1], options->arguments[2]};
    for (int i = 0; i < 3; i++) {
        const char* state = FileState(paths[i], (report->filesMeasured >> i) & 1);
        fprintf(stderr, "%-9s %s: %s\n", labels[i], paths[i][0] ? paths[i] : "(no path)", state);
    }
}

// The one line that says why CheckRevision returned 0.
static std::string RefusalMessage(const char* formula, RevisionOutcome outcome) {
    if (outcome == kRevisionTooLong) return "the step formula is longer than 255 characters";
    if (outcome == kRevisionFileUnreadable)
        return "a file opened but could not be read whole (cut short while read, or memory ran out): no checksum";
    if (outcome == kRevisionNotRun) return "the generated code could not be run: no checksum";
    if (outcome == kRevisionUnconfined) {
        StepAnalysis analysis;
        AnalyseFormula(formula, nullptr, &analysis);
        if (analysis.refused && analysis.compiled) return std::string("formula refused: ") + analysis.reason;
        return "formula refused: it could touch memory other than the files' data";
    }
    return "the step formula did not compile (revcheck compile FORMULA shows it)";
}

int RunMeasureCommand(const ToolOptions* options) {
    const char* formula = options->argumentCount == 4 ? options->arguments[3] : nullptr;
    uint32_t version = 0, checksum = 0;
    char stamp[kStampCapacity] = {0};
    RevisionReport report = {};
    int result = CheckRevisionWithHost(options->hostPath, options->arguments[0], options->arguments[1],
                                       options->arguments[2], formula, &version, &checksum, stamp, &report);

    if (options->verbose) {
        if (result) {
            char ownPath[260] = {0};
            if (!options->hostPath) GetHostModulePath(ownPath, sizeof ownPath);
            PrintFilesMeasured(options->hostPath ? options->hostPath : ownPath, options, &report);
        } else {
            fprintf(stderr, "%s\n", report.outcome == kRevisionFileUnreadable
                                         ? "no checksum: a file could not be read whole"
                                         : "no file was measured: the formula was refused");
        }
    }
    if (options->json)
        PrintJson(result, version, stamp, checksum, &report);
    else
        PrintText(version, stamp, checksum);
    fflush(stdout);

    if (!result) {
        fprintf(stderr, "revcheck: %s\n", RefusalMessage(formula, report.outcome).c_str());
        return 1;
    }
    return 0;
}
