/*
 * Makes a scratch directory for each test name and process, creating the root first because mkdir
 * makes one level only.
 */
#include "support/test_paths.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <string>

#if defined(_WIN32)
#include <direct.h>
#include <process.h>
#define MakeDirectory(path) _mkdir(path)
#define ProcessId() _getpid()
#else
#include <unistd.h>
#define MakeDirectory(path) mkdir(path, 0755)
#define ProcessId() getpid()
#endif

std::string TestScratchDirectory(const std::string& name) {
    const char* binary = getenv("REVCHECK_BINARY_DIR");
    std::string root = binary ? std::string(binary) + "/test-scratch" : std::string("test-scratch");
    MakeDirectory(root.c_str());
    // Process 42 asking for "reference" gets test-scratch/reference-42, and asking again returns
    // the same path.
    std::string dir = root + "/" + name + "-" + std::to_string(ProcessId());
    MakeDirectory(dir.c_str());
    return dir;
}
