#include "load_library.h"

#include <dlfcn.h>
#include <stdlib.h>

std::string SharedLibraryPath() {
    const char* binary = getenv("REVCHECK_BINARY_DIR");
    return std::string(binary ? binary : ".") + "/librevcheck.so";
}

int LoadSharedLibrary(const std::string& path, void** library) {
    // RTLD_LOCAL: the library's CheckRevision must not bind to the copy that
    // this test program links statically, nor the other way round.
    *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return *library != nullptr;
}

void UnloadSharedLibrary(void* library) { dlclose(library); }

CheckRevisionFunction FindCheckRevisionByName(void* library) {
    return reinterpret_cast<CheckRevisionFunction>(dlsym(library, "CheckRevision"));
}

CheckRevisionFunction FindCheckRevisionByOrdinal(void*) { return nullptr; }

void* FindExport(void* library, const char* name) { return dlsym(library, name); }
