#include "measure_command.h"

#include <stdio.h>

#include <string>

#include "entry/measure.h"
#include "hex_text.h"
#include "measure_request.h"
#include "platform/platform.h"
#include "skip_text.h"
#include "step_analysis.h"

static void PrintText(uint32_t version, const char* stamp, uint32_t checksum) {
    printf("version   %s\n", HexWord(version).c_str());
    if (stamp[0])
        printf("stamp     %s\n", stamp);
    else
        printf("stamp\n");
    printf("checksum  %s\n", HexWord(checksum).c_str());
}

// For --verbose: what became of each file, on standard error. Only whole
// 1024-byte blocks are run, so a shorter file is opened but adds nothing.
// The path is looked up as the service API took it, in UTF-8.
static std::string FileState(const char* path, const revcheck_result* measured, uint32_t i) {
    if (measured->skipped[i] != REVCHECK_NOT_SKIPPED)
        return "skipped: " + SkipReasonText(measured->skipped[i], measured->skip_error[i]);
    if (!((measured->measured >> i) & 1)) return "not measured";
    DirectoryEntry entry;
    if (FindDirectoryEntry(path, &entry, kPathUtf8) && entry.sizeLow < 1024)
        return "opened, but shorter than one 1024-byte block: nothing measured";
    return "measured";
}

static void PrintFilesMeasured(const MeasureRequest* request, const revcheck_result* measured) {
    for (uint32_t i = 0; i < 3; i++) {
        const char* path = request->files[i];
        std::string state = FileState(path, measured, i);
        fprintf(stderr, "%-9s %s: %s\n", kFileLabels[i], path[0] ? path : "(no path)", state.c_str());
    }
}

// The one line that says why the result is 0: the message that --json gives,
// after the lead of its kind of refusal.
static std::string FailureMessage(const MeasureRequest* request, const MeasureOutcome* outcome) {
    int skipped = FirstRequiredSkipped(request, outcome);
    if (outcome->status == kStatusFileSkipped && skipped >= 0) {
        return std::string(kFileLabels[skipped]) + " " + request->files[skipped] + " was skipped (" +
               SkipReasonText(outcome->measured.skipped[skipped], outcome->measured.skip_error[skipped]) +
               "), and --require-all asks for every file";
    }
    char reason[256];
    DescribeRefusal(outcome->status, outcome->message, reason, sizeof reason);
    if (outcome->status == REVCHECK_NOT_COMPILED) return std::string(reason) + " (revcheck compile FORMULA shows it)";
    return reason;
}

int RunMeasureCommand(const ToolOptions* options) {
    const char* formula = options->argumentCount == 4 ? options->arguments[3] : nullptr;
    // Without --host the host module file is this program's own executable,
    // opened as the running file itself (as CheckRevision opens it), not
    // looked up by a name that may be cut or point elsewhere by now.
    const char* host = options->hostPath != nullptr ? options->hostPath : kOwnExecutable;
    // --require-all asks for the files the command line names: the host
    // module file only when --host names it (this program's own executable
    // is always there to measure).
    uint32_t required = 0;
    if (options->requireAll) required = options->hostPath != nullptr ? 7u : 6u;
    MeasureRequest request = {formula, options->arguments[0], {host, options->arguments[1], options->arguments[2]},
                              required};

    revcheck_formula* compiled = nullptr;
    revcheck_error error = {};
    revcheck_compile(formula, &compiled, &error);
    MeasureOutcome outcome;
    MeasureRequestWith(compiled, &error, &request, &outcome);
    revcheck_free(compiled);

    if (options->verbose) {
        if (compiled != nullptr)
            PrintFilesMeasured(&request, &outcome.measured);
        else
            fprintf(stderr, "no file was measured: the formula was refused\n");
    }
    if (options->json) {
        Json json;
        AddMeasureOutcomeJson(&request, &outcome, &json);
        printf("%s\n", DumpJsonLine(json).c_str());
    } else
        PrintText(outcome.version, outcome.stamp, outcome.result ? outcome.measured.checksum : 0);
    fflush(stdout);

    if (!outcome.result) {
        fprintf(stderr, "revcheck: %s\n", FailureMessage(&request, &outcome).c_str());
        return 1;
    }
    return 0;
}
