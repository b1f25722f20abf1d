// revcheck [--host FILE] [--json] [--verbose] VERSION_FILE FILE2 FILE3 [FORMULA]
#pragma once

#include "command_line.h"

// Runs the revision check and prints its results; returns the exit status:
// 0 when the files were measured, 1 when the formula was refused.
int RunMeasureCommand(const ToolOptions* options);
