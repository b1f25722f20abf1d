// Reading a text file one line at a time, for lint's FILE and batch's
// standard input.
#pragma once

#include <stdio.h>

#include <string>

// One line of file without its line end (a line feed, or a carriage return
// and line feed); 0 at the end of the file. A NUL byte is kept as a byte of
// the line, so that it cannot join a line to the next.
int ReadTextLine(FILE* file, std::string* line);
