// revcheck lint [--strict] FILE
#pragma once

#include "command_line.h"

// Reads FILE, one formula a line (a line feed or a carriage return and line
// feed ends a line; empty lines are passed over), and prints one JSON line
// for each formula:
//   {"line":3,"formula":"4 B=S+C C=C+S","result":1,"refused":false,"reason":"","warnings":[...]}
// with the warnings of the compile view, and, as there, the position where
// a step that did not compile failed. Returns the exit status: 0; with
// --strict 1 when any formula warns or does not compile; 2 when FILE cannot
// be read.
int RunLintCommand(const ToolOptions* options);
