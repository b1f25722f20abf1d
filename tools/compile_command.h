// revcheck compile [--json] [--strict] FORMULA
#pragma once

#include "command_line.h"

// Shows what the formula becomes; returns the exit status: 0 when the step
// compiles (whether CheckRevision would refuse it is part of what is shown),
// 1 when it does not compile or is longer than 255 characters, or with
// --strict when there is any warning.
int RunCompileCommand(const ToolOptions* options);
