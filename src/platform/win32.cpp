// The platform operations on Windows: the Win32 calls themselves, with the
// arguments the library has always passed them. Every operation counts
// itself and can be made to fail through InjectFault before it does its real
// work, and the live counts of pages and views stay exact.
#include <windows.h>

#include "platform/faults.h"
#include "platform/platform.h"

// ---- Pages -------------------------------------------------------------

void* AllocatePages(uint32_t size) {
    if (InjectFault(kAllocatePages)) return nullptr;
    void* pages = VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    if (pages != nullptr) platformFaults.livePages++;
    return pages;
}

// The result of a failed allocation (null) is released too: VirtualFree
// refuses it, and the result is ignored.
void ReleasePages(void* address, uint32_t size) {
    (void)size;  // MEM_RELEASE frees the whole allocation
    VirtualFree(address, 0, MEM_RELEASE);
    if (address != nullptr) platformFaults.livePages--;
}

static int ProtectPages(void* address, uint32_t size, DWORD protection) {
    if (InjectFault(kProtectPages)) return 0;
    DWORD previous;
    return VirtualProtect(address, size, protection, &previous) != 0;
}

int MakePagesExecutable(void* address, uint32_t size) {
    return ProtectPages(address, size, PAGE_EXECUTE_READ);
}

int MakePagesWritable(void* address, uint32_t size) {
    return ProtectPages(address, size, PAGE_READWRITE);
}

// ---- Version resource -----------------------------------------------------
// Size of the version information (0: none), a buffer of that size, the
// information read into it, the root block "\" queried in it. The buffer is
// released on every path, with a null address when its allocation failed.
int ReadFixedVersionInfo(const char* path, FixedVersionInfo* out) {
    *out = FixedVersionInfo{};
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    void* buffer = AllocatePages(size);
    int found = 0;
    if (buffer != nullptr && GetFileVersionInfoA(path, handle, size, buffer)) {
        void* value = nullptr;
        UINT length = 0;
        char root[] = "\\";
        if (VerQueryValueA(buffer, root, &value, &length) && value != nullptr) {
            out->length = length;
            if (length >= sizeof(VS_FIXEDFILEINFO)) {
                const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
                out->productVersionMS = fixed->dwProductVersionMS;
                out->productVersionLS = fixed->dwProductVersionLS;
                out->fileVersionMS = fixed->dwFileVersionMS;
                out->fileVersionLS = fixed->dwFileVersionLS;
            }
            found = 1;
        }
    }
    ReleasePages(buffer, size);
    return found;
}

// ---- Directory entry ------------------------------------------------------

int FindDirectoryEntry(const char* path, DirectoryEntry* out) {
    *out = DirectoryEntry{};
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(path, &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    lstrcpynA(out->name, entry.cFileName, sizeof out->name);
    out->sizeLow = entry.nFileSizeLow;
    // The time as the directory gives it, in UTC; where it can't be
    // converted, zeros.
    SYSTEMTIME calendar;
    if (FileTimeToSystemTime(&entry.ftLastWriteTime, &calendar)) {
        out->timeValid = 1;
        out->year = calendar.wYear;
        out->month = calendar.wMonth;
        out->day = calendar.wDay;
        out->hour = calendar.wHour;
        out->minute = calendar.wMinute;
        out->second = calendar.wSecond;
    }
    FindClose(search);
    return 1;
}

void FormatStampLine(char* out, const char* format, const char* name, const uint32_t values[7]) {
    wsprintfA(out, format, name, values[0], values[1], values[2], values[3], values[4], values[5],
              values[6]);
}

// ---- Files ------------------------------------------------------------
// Shared reading and writing with others, the file having to exist, the
// sequential-scan hint; a read-only mapping of the whole file (none exists
// for an empty file) and a read-only view of all of it. A directory fails at
// CreateFileA, which opens one only with FILE_FLAG_BACKUP_SEMANTICS.
int MapFileView(const char* path, FileView* out) {
    if (InjectFault(kOpenFile)) return 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    HANDLE mapping = nullptr;
    if (!InjectFault(kMapFile)) {
        mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY | SEC_COMMIT, 0, 0, nullptr);
    }
    if (mapping == nullptr) {
        CloseHandle(file);
        return 0;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        CloseHandle(mapping);
        CloseHandle(file);
        return 0;
    }
    out->data = static_cast<const uint8_t*>(view);
    out->sizeLow = GetFileSize(file, nullptr);
    out->file = uintptr_t(file);
    out->mapping = uintptr_t(mapping);
    // A view of the whole file exists only below 4 GiB on this platform.
    out->mappedSize = out->sizeLow;
    platformFaults.liveViews++;
    return 1;
}

void UnmapFileView(FileView* view) {
    UnmapViewOfFile(view->data);
    CloseHandle(reinterpret_cast<HANDLE>(view->mapping));
    CloseHandle(reinterpret_cast<HANDLE>(view->file));
    platformFaults.liveViews--;
}

void GetHostModulePath(char* buffer, uint32_t size) {
    ZeroMemory(buffer, size);
    GetModuleFileNameA(GetModuleHandleA(nullptr), buffer, size);
}

// ---- Lock ---------------------------------------------------------------
static SRWLOCK libraryLock = SRWLOCK_INIT;

void LockLibrary() { AcquireSRWLockExclusive(&libraryLock); }
void UnlockLibrary() { ReleaseSRWLockExclusive(&libraryLock); }
