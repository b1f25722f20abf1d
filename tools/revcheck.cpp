// revcheck: the command-line face of the library. It fingerprints a set of
// files as CheckRevision does, and shows what a formula compiles to.
#include <stdio.h>

#include "batch_command.h"
#include "command_line.h"
#include "compile_command.h"
#include "measure_command.h"

int main(int argc, char** argv) {
    ToolOptions options;
    char error[256];
    if (!ParseCommandLine(argc, argv, &options, error, sizeof error)) {
        fprintf(stderr, "revcheck: %s (see revcheck --help)\n", error);
        return 2;
    }
    ChooseEngine(options.engine);
    switch (options.command) {
        case kCommandHelp:
            fputs(kUsageText, stdout);
            return 0;
        case kCommandVersion:
            printf("revcheck %s\n", REVCHECK_VERSION);
            return 0;
        case kCommandCompile:
            return RunCompileCommand(&options);
        case kCommandBatch:
            return RunBatchCommand(&options);
        case kCommandMeasure:
            break;
    }
    return RunMeasureCommand(&options);
}
