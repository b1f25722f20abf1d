/*
 * Asks the system for the running program's file and builds the string from the returned length,
 * since readlink writes no terminating NUL; failure gives an empty string.
 */
#include "support/own_executable.h"

#if defined(_WIN32)
#include <windows.h>

std::string OwnExecutablePath() {
    char path[MAX_PATH + 1] = {0};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length);
}

#else
#include <limits.h>
#include <unistd.h>

std::string OwnExecutablePath() {
    char path[PATH_MAX + 1];
    ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0) return std::string();
    return std::string(path, size_t(length));
}
#endif
