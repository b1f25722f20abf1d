/*
 * Win32 side of the loader: the path starts at REVCHECK_BINARY_DIR, or at the current directory
 * when that is unset. LoadLibraryA's handle travels as void*, and the lookups and the unload cast
 * it back to HMODULE.
 */
#include "load_library.h"

#include <stdlib.h>
#include <windows.h>

std::string SharedLibraryPath() {
    const char* binary = getenv("REVCHECK_BINARY_DIR");
    return std::string(binary ? binary : ".") + "/revcheck.dll";
}

int LoadSharedLibrary(const std::string& path, void** library) {
    *library = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    return *library != nullptr;
}

void UnloadSharedLibrary(void* library) { FreeLibrary(reinterpret_cast<HMODULE>(library)); }

CheckRevisionFunction FindCheckRevisionByName(void* library) {
    return reinterpret_cast<CheckRevisionFunction>(
        reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), "CheckRevision")));
}

CheckRevisionFunction FindCheckRevisionByOrdinal(void* library) {
    // GetProcAddress takes a name pointer that holds just a small number as an ordinal.
    return reinterpret_cast<CheckRevisionFunction>(
        reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), MAKEINTRESOURCEA(1))));
}

void* FindExport(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}
