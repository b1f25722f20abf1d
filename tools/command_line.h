// The tool's command line:
//   revcheck [--host FILE] [--json] [--verbose] [--require-all] [--engine jit|portable]
//            VERSION_FILE FILE2 FILE3 [FORMULA]
//   revcheck compile [--json] [--strict] FORMULA
//   revcheck lint [--strict] FILE      (FILE "-": standard input)
//   revcheck batch [--jobs N] [--cache-size BYTES] [-]
//   revcheck --help | --version
// Options may stand anywhere; "--" ends them, so that a later argument that
// begins with "-" is read as a file or formula.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/engine_choice.h"

enum ToolCommand { kCommandMeasure, kCommandCompile, kCommandLint, kCommandBatch, kCommandHelp, kCommandVersion };

struct ToolOptions {
    ToolCommand command;
    const char* hostPath;  // null: the tool's own executable is the host module file
    int json;
    int verbose;
    int requireAll;  // exit status 1 when a file named on the command line is skipped
    EngineKind engine;  // kEngineBest: as REVCHECK_ENGINE says
    int strict;  // compile and lint: exit status 1 on any warning
    int jobs;    // batch: lines measured at once (1 unless --jobs N)
    uint64_t cacheBytes;  // batch: the most bytes of loaded files it keeps (0: it keeps none)
    int sawCacheSize;
    const char* arguments[4];  // the arguments after the options (and after "compile", "lint" or "batch")
    int argumentCount;
};

// 1 with *out filled; 0 with a one-line description of the problem in error.
int ParseCommandLine(int argc, char** argv, ToolOptions* out, char* error, size_t errorSize);

// The text of --help.
extern const char kUsageText[];
