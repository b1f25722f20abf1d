// revcheck [--host FILE] [--json] [--verbose] [--require-all] VERSION_FILE FILE2 FILE3 [FORMULA]
#pragma once

#include "command_line.h"

// Runs the revision check and prints its results; returns the exit status:
// 0 when the files were measured, 1 when the formula was refused, a file
// could not be read whole, or with --require-all a file it names was
// skipped.
int RunMeasureCommand(const ToolOptions* options);
