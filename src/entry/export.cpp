// The exported entry point and the DLL's load notification.
#include "revcheck.h"

#include "entry/entry.h"

extern "C" REVCHECK_API int REVCHECK_CALL CheckRevision(const char* versionFile, const char* file2,
                                                        const char* file3, const char* formula,
                                                        uint32_t* versionOut, uint32_t* checksumOut,
                                                        char* stampOut) {
    // No host path: the entry measures the executable of the calling process.
    return CheckRevisionWithHost(nullptr, versionFile, file2, file3, formula, versionOut, checksumOut,
                                 stampOut, nullptr);
}

#if defined(_WIN32)
#include <windows.h>

// Loading and unloading do no work and always succeed.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
