// revcheck batch: many measurements in one process, one JSON request a line
// on standard input and one JSON answer a line on standard output, in input
// order.
#pragma once

#include "command_line.h"

int RunBatchCommand(const ToolOptions* options);
