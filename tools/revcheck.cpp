// revcheck: the command-line face of the library. It fingerprints a set of
// files as CheckRevision does, and shows what a formula compiles to.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "batch_command.h"
#include "command_line.h"
#include "compile_command.h"
#include "engine/engine_choice.h"
#include "lint_command.h"
#include "measure_command.h"
#include "tool_platform.h"

static int RunCommand(const ToolOptions* options) {
    switch (options->command) {
        case kCommandHelp:
            fputs(kUsageText, stdout);
            return 0;
        case kCommandVersion:
            printf("revcheck %s (%s, %s)\n", REVCHECK_VERSION, REVCHECK_BUILD_NAME, EngineName(ChosenEngine()));
            return 0;
        case kCommandCompile:
            return RunCompileCommand(options);
        case kCommandLint:
            return RunLintCommand(options);
        case kCommandBatch:
            return RunBatchCommand(options);
        case kCommandMeasure:
            break;
    }
    return RunMeasureCommand(options);
}

// The library passes over a REVCHECK_ENGINE that names no engine, without a
// word (a library prints nothing); the tool says so, since its user set the
// variable and would otherwise believe it chose the engine. --engine makes
// the variable moot.
static void WarnOfUnknownEngine(const ToolOptions* options) {
    if (options->command == kCommandHelp || options->command == kCommandVersion) return;
    const char* name = getenv("REVCHECK_ENGINE");
    EngineKind kind;
    if (options->engine != kEngineBest || name == nullptr || name[0] == '\0' || ParseEngineName(name, &kind)) return;
    fprintf(stderr, "revcheck: warning: REVCHECK_ENGINE='%s' names no engine (jit or portable): passed over\n", name);
}

int main(int argc, char** argv) {
    ToolOptions options;
    char error[256];
    if (!ReadToolArguments(&argc, &argv, error, sizeof error)) {
        fprintf(stderr, "revcheck: %s\n", error);
        return 2;
    }
    if (!ParseCommandLine(argc, argv, &options, error, sizeof error)) {
        fprintf(stderr, "revcheck: %s (see revcheck --help)\n", error);
        return 2;
    }
    WarnOfUnknownEngine(&options);
    ChooseEngine(options.engine);
    int status = RunCommand(&options);
    // Output that did not reach its file (a full disk, a closed pipe) is a
    // failure, whatever the command found.
    errno = 0;
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "revcheck: cannot write the output%s%s\n", errno ? ": " : "", errno ? strerror(errno) : "");
        return 1;
    }
    return status;
}
