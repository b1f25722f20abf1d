// Loading the built shared library the way a host does, and finding
// CheckRevision in it (load_linux_test.cpp, load_windows_test.cpp).
#pragma once

#include <string>

#include "revcheck.h"

// The shared library's path in the build tree, from REVCHECK_BINARY_DIR.
std::string SharedLibraryPath();

// Loads the library at path: 1 with its handle in *library, else 0.
int LoadSharedLibrary(const std::string& path, void** library);
void UnloadSharedLibrary(void* library);

// CheckRevision looked up by name, or null.
CheckRevisionFunction FindCheckRevisionByName(void* library);
// CheckRevision looked up by ordinal 1 where the platform has ordinals; null
// elsewhere.
CheckRevisionFunction FindCheckRevisionByOrdinal(void* library);
// Any exported function by name, or null.
void* FindExport(void* library, const char* name);
