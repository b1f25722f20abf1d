// What the tool needs from the operating system besides the library: its
// arguments, and the files it opens itself, named as the service API names
// files. tool_platform_win32.cpp gets them through the wide Win32 calls;
// tool_platform_posix.cpp passes main's bytes on, as names are bytes there.
#pragma once

#include <stddef.h>
#include <stdio.h>

// Replaces main's arguments with the tool's form of them, which every name
// the tool hands to the library or opens is in: on Windows UTF-8, converted
// from the wide command line (main's own are in the ANSI code page, which
// cannot hold every name, while the service API takes UTF-8); elsewhere
// main's own. The arguments live until the process ends. 0 with a one-line
// description in error when an argument cannot be had in that form.
int ReadToolArguments(int* argc, char*** argv, char* error, size_t errorSize);

// Opens a file to read its bytes, by a name in the tool's form (on Windows
// through the wide name of the UTF-8 one); null when it cannot be opened.
FILE* OpenFileToRead(const char* path);
