// The tool's operating-system needs on Linux: names are bytes, passed on as
// they came.
#include "tool_platform.h"

int ReadToolArguments(int*, char***, char*, size_t) { return 1; }

FILE* OpenFileToRead(const char* path) { return fopen(path, "rb"); }
