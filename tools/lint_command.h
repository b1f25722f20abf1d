// revcheck lint [--strict] FILE
#pragma once

#include "command_line.h"

// Reads FILE ("-": standard input), one formula a line (a line feed or a
// carriage return and line feed ends a line; empty lines, and lines that
// start with "#", are passed over), and prints one JSON line for each
// formula:
//   {"line":3,"formula":"4 B=S+C C=C+S","result":1,"refused":false,"reason":"","warnings":[...]}
// with the warnings of the compile view, and, as there, the position where
// a step that did not compile failed. A line that holds a NUL byte (the
// library would read the formula only up to it) or is longer than
// kTextLineBytesMost is bad input: result 0, refused, and a reason that
// begins "bad input:" (the formula "" for a line too long to keep). Returns
// the exit status: 0; with --strict 1 when any formula warns, does not
// compile or is bad input; 2 when FILE cannot be read, or is not lines of
// text (a line runs on without end).
int RunLintCommand(const ToolOptions* options);
