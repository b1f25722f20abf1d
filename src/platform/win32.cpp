// The platform operations on Windows: the Win32 calls themselves, with the
// arguments the library has always passed them. In the tests' builds every
// operation counts itself and can be made to fail through InjectFault before
// it does its real work, and the live counts of pages and views stay exact
// (platform/faults.h); the shipped library has neither.
#include <windows.h>

#include "platform/faults.h"
#include "platform/page_cache.h"
#include "platform/platform.h"

// ---- Pages -------------------------------------------------------------

void* AllocatePages(uint32_t size) {
    if (InjectFault(kAllocatePages)) return nullptr;
    void* pages = size != 0 && size <= kCachedPageSize ? TakeCachedPage() : nullptr;
    if (pages == nullptr) pages = VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    if (pages != nullptr) CountLivePages(+1);
    return pages;
}

// The result of a failed allocation (null) is released too: VirtualFree
// refuses it, and the result is ignored.
void ReleasePages(void* address, uint32_t size) {
    // MEM_RELEASE frees the whole allocation, whatever its size.
    if (address == nullptr || size > kCachedPageSize || !KeepReleasedPage(address)) {
        VirtualFree(address, 0, MEM_RELEASE);
    }
    if (address != nullptr) CountLivePages(-1);
}

void ReleaseCodePages(void* address, uint32_t size) {
    if (address == nullptr) return;
    // Kept only once it can no longer run (the switch is not one of the
    // counted, injectable protection changes: releasing cannot fail).
    DWORD previous;
    void* displaced = nullptr;
    uint32_t displacedSize = 0;
    int kept = IsKeptCodeSize(size) && VirtualProtect(address, size, PAGE_READWRITE, &previous) != 0 &&
               KeepReleasedCodePages(address, size, &displaced, &displacedSize);
    if (!kept) VirtualFree(address, 0, MEM_RELEASE);
    if (displaced != nullptr) VirtualFree(displaced, 0, MEM_RELEASE);
    CountLivePages(-1);
}

static int ProtectPages(void* address, uint32_t size, DWORD protection) {
    if (InjectFault(kProtectPages)) return 0;
    DWORD previous;
    return VirtualProtect(address, size, protection, &previous) != 0;
}

// A policy that forbids code made at run time (arbitrary code guard)
// refuses the change with ERROR_DYNAMIC_CODE_BLOCKED (1655, which MinGW's
// headers do not name), or with ERROR_ACCESS_DENIED; a lack of memory gives
// another error.
constexpr DWORD kErrorDynamicCodeBlocked = 1655;

int TryMakePagesExecutable(void* address, uint32_t size, int* refused) {
    *refused = 0;
    if (InjectFault(kProtectPages)) return 0;
    if (InjectExecutionRefusal()) {
        *refused = 1;
        return 0;
    }
    DWORD previous;
    if (VirtualProtect(address, size, PAGE_EXECUTE_READ, &previous) != 0) return 1;
    DWORD error = GetLastError();
    *refused = error == kErrorDynamicCodeBlocked || error == ERROR_ACCESS_DENIED;
    return 0;
}

int MakePagesExecutable(void* address, uint32_t size) {
    int refused;
    return TryMakePagesExecutable(address, size, &refused);
}

int MakePagesWritable(void* address, uint32_t size) {
    return ProtectPages(address, size, PAGE_READWRITE);
}

#if defined(_WIN64)
// ---- Placement below 4 GiB (64-bit builds) ----------------------------------
// The generated code forms its addresses with 32-bit operations, so the code
// images and the file views it reads must lie below 4 GiB. Windows offers no
// such flag to VirtualAlloc or MapViewOfFile: the address space is searched
// with VirtualQuery for a free range, and the pages are placed there. The
// placement can still fail at a range that the search found: another thread
// may take it in between, and Wine shows some ranges free that hold memory of
// its own. The search then goes on past that range, up to 4 GiB, so that a
// placement fails only where no range below 4 GiB takes it.
constexpr uint64_t kLowLimit = uint64_t(1) << 32;

static uint64_t AllocationGranularity() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwAllocationGranularity;
}

static uint64_t RoundUp(uint64_t value, uint64_t granularity) {
    return (value + granularity - 1) / granularity * granularity;
}

// The lowest address from `from` on, aligned to the allocation granularity
// (every placement must be), where `size` bytes are free and end at or below
// 4 GiB. For example, with 0x10000-0x30000 free, 0x30000-0x70000 in use and
// everything above free, a size of 0x30000 is placed at 0x70000, a size of
// 0x8000 at 0x10000.
static int FindFreeRangeBelow4GiB(uint64_t from, uint64_t size, uint64_t* addressOut) {
    uint64_t granularity = AllocationGranularity();
    // The first 64 KiB are never given out.
    uint64_t at = RoundUp(from < granularity ? granularity : from, granularity);
    while (size != 0 && at < kLowLimit && kLowLimit - at >= size) {
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) == 0) return 0;
        uint64_t regionEnd = reinterpret_cast<uint64_t>(region.BaseAddress) + region.RegionSize;
        if (region.State == MEM_FREE && regionEnd - at >= size) {
            *addressOut = at;
            return 1;
        }
        at = RoundUp(regionEnd, granularity);
    }
    return 0;
}

// Committed, zero-filled, read-write pages below 4 GiB.
// Every step of the loop starts one allocation unit further on, so it ends.
static void* AllocatePagesBelow4GiB(uint64_t size) {
    uint64_t at;
    for (uint64_t from = 0; FindFreeRangeBelow4GiB(from, size, &at); from = at + AllocationGranularity()) {
        void* pages = VirtualAlloc(reinterpret_cast<void*>(at), SIZE_T(size), MEM_RESERVE | MEM_COMMIT,
                                   PAGE_READWRITE);
        if (pages != nullptr) return pages;
    }
    return nullptr;
}

// A read-only view below 4 GiB of size bytes of the mapping from offset
// (length 0: the whole file, when offset is 0).
static void* MapViewBelow4GiB(HANDLE mapping, uint64_t offset, uint64_t size, SIZE_T length) {
    uint64_t at;
    for (uint64_t from = 0; FindFreeRangeBelow4GiB(from, size, &at); from = at + AllocationGranularity()) {
        void* view = MapViewOfFileEx(mapping, FILE_MAP_READ, DWORD(offset >> 32), DWORD(offset), length,
                                     reinterpret_cast<void*>(at));
        if (view != nullptr) return view;
    }
    return nullptr;
}
#endif

// Pages for code images. The images reach each other and the step image's
// stub jump with 32-bit jumps, and the code forms 32-bit addresses: in the
// 64-bit build they lie below 4 GiB; in the 32-bit build every address does.
void* AllocateCodePages(uint32_t size) {
    if (InjectFault(kAllocatePages)) return nullptr;
    void* pages = size != 0 ? TakeCachedCodePages(size) : nullptr;
#if defined(_WIN64)
    if (pages == nullptr) pages = AllocatePagesBelow4GiB(size);
#else
    if (pages == nullptr) pages = VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE);
#endif
    if (pages != nullptr) CountLivePages(+1);
    return pages;
}

// ---- Paths ----------------------------------------------------------------
// A UTF-8 path in wide characters, for the wide calls: in the record's own
// buffer when it fits MAX_PATH characters, else in pages of its own.
struct WidePath {
    wchar_t* text;
    uint32_t allocatedBytes;  // 0 when text is `fits`
    wchar_t fits[MAX_PATH];
};

// 0 when the path is not valid UTF-8 (it names no file), or, with
// *noMemory 1, when a long path's pages could not be had.
static int ToWidePath(const char* path, WidePath* out, int* noMemory) {
    out->text = nullptr;
    out->allocatedBytes = 0;
    *noMemory = 0;
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);  // with the NUL
    if (length <= 0) return 0;
    out->text = out->fits;
    if (length > MAX_PATH) {
        out->allocatedBytes = uint32_t(length) * sizeof(wchar_t);
        out->text = static_cast<wchar_t*>(AllocatePages(out->allocatedBytes));
        if (out->text == nullptr) {
            out->allocatedBytes = 0;
            *noMemory = 1;
            return 0;
        }
    }
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, out->text, length) == length;
}

static void ReleaseWidePath(WidePath* path) {
    if (path->allocatedBytes != 0) ReleasePages(path->text, path->allocatedBytes);
}

// ---- Loaded files and copies ----------------------------------------------
// A file's pages lie low where there is room, so that the generated code
// reads them in place; otherwise anywhere (the 32-bit build cannot commit
// more than its address space: a size beyond it fails).
void* AllocateFilePages(uint64_t size) {
    if (InjectFault(kAllocatePages)) return nullptr;
    if (size == 0 || uint64_t(SIZE_T(size)) != size) return nullptr;
    void* pages = nullptr;
#if defined(_WIN64)
    pages = AllocatePagesBelow4GiB(size);
#endif
    if (pages == nullptr) pages = VirtualAlloc(nullptr, SIZE_T(size), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (pages != nullptr) CountLivePages(+1);
    return pages;
}

void ReleaseFilePages(void* address, uint64_t) {
    if (address == nullptr) return;
    VirtualFree(address, 0, MEM_RELEASE);
    CountLivePages(-1);
}

void MakePagesReadOnly(void* address, uint64_t size) {
    DWORD previous;
    VirtualProtect(address, SIZE_T(size), PAGE_READONLY, &previous);
}

uint8_t* TakeCopyBuffer() {
    void* buffer = TakeKeptCopyBuffer();
    if (buffer != nullptr) return static_cast<uint8_t*>(buffer);
    if (InjectFault(kAllocatePages)) return nullptr;
#if defined(_WIN64)
    buffer = AllocatePagesBelow4GiB(kCopyBufferSize);
#else
    buffer = VirtualAlloc(nullptr, kCopyBufferSize, MEM_COMMIT, PAGE_READWRITE);
#endif
    return static_cast<uint8_t*>(buffer);
}

void GiveBackCopyBuffer(uint8_t* buffer) {
    if (buffer != nullptr && !KeepCopyBuffer(buffer)) VirtualFree(buffer, 0, MEM_RELEASE);
}

// ---- Version resource -----------------------------------------------------
static void CopyFixedVersion(const void* value, UINT length, FixedVersionInfo* out) {
    out->length = length;
    if (length >= sizeof(VS_FIXEDFILEINFO)) {
        const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        out->productVersionMS = fixed->dwProductVersionMS;
        out->productVersionLS = fixed->dwProductVersionLS;
        out->fileVersionMS = fixed->dwFileVersionMS;
        out->fileVersionLS = fixed->dwFileVersionLS;
    }
}

#if defined(_WIN64)
// A size of 2 GiB or more comes only from a damaged resource (Wine, for one,
// then copies that much past the file and faults), and the 32-bit build can
// never allocate it: it is taken as no version information, so that both
// builds give 0 for such a file.
static DWORD UsableVersionSize(DWORD size) { return size >= 0x80000000u ? 0 : size; }
#else
static DWORD UsableVersionSize(DWORD size) { return size; }
#endif

// Size of the version information (0: none), a buffer of that size, the
// information read into it, the root block "\" queried in it. The buffer is
// released on every path, with a null address when its allocation failed.
// The same steps in either encoding: Char is char with the ANSI calls
// (CheckRevision's paths), wchar_t with the wide ones (the service API's).
template <typename Char, typename SizeCall, typename ReadCall, typename QueryCall>
static int ReadFixedVersionInfoThrough(const Char* path, SizeCall getSize, ReadCall getInfo, QueryCall query,
                                       FixedVersionInfo* out) {
    DWORD handle = 0;
    DWORD size = UsableVersionSize(getSize(path, &handle));
    void* buffer = AllocatePages(size);
    int found = 0;
    if (buffer != nullptr && getInfo(path, handle, size, buffer)) {
        void* value = nullptr;
        UINT length = 0;
        Char root[] = {Char('\\'), Char(0)};
        if (query(buffer, root, &value, &length) && value != nullptr) {
            CopyFixedVersion(value, length, out);
            found = 1;
        }
    }
    ReleasePages(buffer, size);
    return found;
}

int ReadFixedVersionInfo(const char* path, FixedVersionInfo* out, PathEncoding encoding) {
    *out = FixedVersionInfo{};
    if (encoding == kPathAnsi)
        return ReadFixedVersionInfoThrough(path, GetFileVersionInfoSizeA, GetFileVersionInfoA, VerQueryValueA, out);
    WidePath wide;
    int noMemory;
    int found = ToWidePath(path, &wide, &noMemory) &&
                ReadFixedVersionInfoThrough(wide.text, GetFileVersionInfoSizeW, GetFileVersionInfoW,
                                            VerQueryValueW, out);
    ReleaseWidePath(&wide);
    return found;
}

// ---- Directory entry ------------------------------------------------------

static void CopyEntryTime(const FILETIME* lastWrite, DirectoryEntry* out) {
    // The time as the directory gives it, in UTC; where it can't be
    // converted, zeros.
    SYSTEMTIME calendar;
    if (FileTimeToSystemTime(lastWrite, &calendar)) {
        out->timeValid = 1;
        out->year = calendar.wYear;
        out->month = calendar.wMonth;
        out->day = calendar.wDay;
        out->hour = calendar.wHour;
        out->minute = calendar.wMinute;
        out->second = calendar.wSecond;
    }
}

static int FindDirectoryEntryAnsi(const char* path, DirectoryEntry* out) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(path, &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    lstrcpynA(out->name, entry.cFileName, sizeof out->name);
    out->sizeLow = entry.nFileSizeLow;
    CopyEntryTime(&entry.ftLastWriteTime, out);
    FindClose(search);
    return 1;
}

// The name comes back in UTF-8 too; one too long for the record's 259 bytes
// is left empty rather than cut inside a character.
static int FindDirectoryEntryWide(const wchar_t* path, DirectoryEntry* out) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(path, &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    if (WideCharToMultiByte(CP_UTF8, 0, entry.cFileName, -1, out->name, sizeof out->name, nullptr, nullptr) == 0) {
        out->name[0] = 0;
    }
    out->sizeLow = entry.nFileSizeLow;
    CopyEntryTime(&entry.ftLastWriteTime, out);
    FindClose(search);
    return 1;
}

int FindDirectoryEntry(const char* path, DirectoryEntry* out, PathEncoding encoding) {
    *out = DirectoryEntry{};
    if (encoding == kPathAnsi) return FindDirectoryEntryAnsi(path, out);
    WidePath wide;
    int noMemory;
    int found = ToWidePath(path, &wide, &noMemory) && FindDirectoryEntryWide(wide.text, out);
    ReleaseWidePath(&wide);
    return found;
}

void FormatStampLine(char* out, const char* format, const char* name, const uint32_t values[7]) {
    wsprintfA(out, format, name, values[0], values[1], values[2], values[3], values[4], values[5],
              values[6]);
}

// ---- Errors -------------------------------------------------------------
// FormatMessage's text in the user's language, without the line end and the
// full stop it ends with, so that it reads as Linux's do inside a line.
void DescribeSystemError(uint32_t error, char* out, uint32_t size) {
    if (size == 0) return;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  out, size, nullptr);
    while (length > 0 && (out[length - 1] == '\r' || out[length - 1] == '\n' || out[length - 1] == ' ' ||
                          out[length - 1] == '.'))
        length--;
    if (length == 0) {
        char number[32];
        wsprintfA(number, "error %lu", static_cast<unsigned long>(error));
        lstrcpynA(out, number, int(size));
        return;
    }
    out[length] = '\0';
}

// ---- Files ------------------------------------------------------------
// Shared reading and writing with others, the file having to exist, the
// sequential-scan hint; a read-only mapping of the whole file (none exists
// for an empty file). A directory fails at CreateFileA, which opens one only
// with FILE_FLAG_BACKUP_SEMANTICS. Windows refuses to cut short a file that is
// mapped, so the views are read in place.
constexpr uint64_t kMeasurableLimit = uint64_t(1) << 32;

static void FailView(ViewFailure* failure, FileViewFailure kind, uint32_t systemError) {
    failure->kind = kind;
    failure->systemError = systemError;
}

// Why a file that mapped to nothing is skipped: its size, or its type (a
// device or a pipe has no size, as an empty file has none).
static FileViewFailure SkipOfMapped(HANDLE file, uint64_t size) {
    if (size >= kMeasurableLimit) return kViewTooLarge;
    return GetFileType(file) == FILE_TYPE_DISK ? kViewEmpty : kViewNotRegular;
}

// The mapping of a file opened for measuring; the handle is closed on
// failure.
static int MapOpenedFile(HANDLE file, FileView* out, ViewFailure* failure) {
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY | SEC_COMMIT, 0, 0, nullptr);
    DWORD mappingError = GetLastError();
    DWORD sizeHigh = 0;
    DWORD sizeLow = GetFileSize(file, &sizeHigh);
    uint64_t size = (uint64_t(sizeHigh) << 32) | sizeLow;
    // No mapping exists of an empty file, which is skipped; a non-empty file
    // that opened but could not be mapped is unreadable.
    if (mapping == nullptr || size == 0 || size >= kMeasurableLimit) {
        if (mapping == nullptr && size != 0 && size < kMeasurableLimit)
            FailView(failure, kViewUnreadable, mappingError);
        else
            FailView(failure, SkipOfMapped(file, size), 0);
        if (mapping != nullptr) CloseHandle(mapping);
        CloseHandle(file);
        return 0;
    }
    out->size = size;
    out->readEnd = size;
    out->file = uintptr_t(file);
    out->mapping = uintptr_t(mapping);
    CountLiveViews(+1);
    return 1;
}

// A path that names nothing is missing. A directory fails the open with
// ERROR_ACCESS_DENIED, and is not a regular file; any other refusal is the
// system's, with its error number. isDirectory says whether the path names
// a directory (asked only after an access denial).
static void FailOpen(ViewFailure* failure, DWORD error, int (*isDirectory)(const void*), const void* path) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: FailView(failure, kViewMissing, 0); return;
        case ERROR_ACCESS_DENIED:
            if (isDirectory(path)) {
                FailView(failure, kViewNotRegular, 0);
                return;
            }
            break;
    }
    FailView(failure, kViewNotOpened, error);
}

static int IsDirectoryAnsi(const void* path) {
    DWORD attributes = GetFileAttributesA(static_cast<const char*>(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

static int IsDirectoryWide(const void* path) {
    DWORD attributes = GetFileAttributesW(static_cast<const wchar_t*>(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A UTF-8 path whose wide form could not be had for lack of memory is
// unreadable, never skipped: a skipped file would give a wrong checksum. One
// that is not valid UTF-8 names no file: it is missing.
int OpenFileView(const char* path, FileView* out, ViewFailure* failure, PathEncoding encoding) {
    *out = FileView{};
    FailView(failure, kViewOpened, 0);
    // An injected fault fails as a refused open does.
    if (InjectFault(kOpenFile)) {
        FailView(failure, kViewNotOpened, ERROR_OPEN_FAILED);
        return 0;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    if (encoding == kPathAnsi) {
        file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) FailOpen(failure, GetLastError(), IsDirectoryAnsi, path);
    } else {
        WidePath wide;
        int noMemory = 0;
        if (ToWidePath(path, &wide, &noMemory)) {
            file = CreateFileW(wide.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
            if (file == INVALID_HANDLE_VALUE) FailOpen(failure, GetLastError(), IsDirectoryWide, wide.text);
        } else {
            FailView(failure, noMemory ? kViewUnreadable : kViewMissing, noMemory ? ERROR_NOT_ENOUGH_MEMORY : 0);
        }
        ReleaseWidePath(&wide);
    }
    if (file == INVALID_HANDLE_VALUE) return 0;
    return MapOpenedFile(file, out, failure);
}

// The module path in wide characters, fetched again into a larger buffer for
// as long as it does not fit (GetModuleFileNameW then fills the buffer and
// cuts the path), so that a cut path is never opened. A path of MAX_PATH or
// more opens only in its "\\?\" form, and only through the wide call: the
// ANSI calls take no longer path. The buffers come from AllocatePages.
constexpr uint32_t kModulePathFirst = 260;
constexpr uint32_t kModulePathMost = 32768;
constexpr uint32_t kPrefixRoom = 8;  // room for "\\?\UNC\" before the path

// path has kPrefixRoom characters of room before it.
static HANDLE OpenModuleFile(wchar_t* path, DWORD length) {
    if (length >= MAX_PATH && path[0] == L'\\' && path[1] == L'\\') {
        wchar_t* prefixed = path - 6;  // \\server\share -> \\?\UNC\server\share
        memcpy(prefixed, L"\\\\?\\UNC", 7 * sizeof(wchar_t));
        path = prefixed;
    } else if (length >= MAX_PATH) {
        wchar_t* prefixed = path - 4;
        memcpy(prefixed, L"\\\\?\\", 4 * sizeof(wchar_t));
        path = prefixed;
    }
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

int OpenHostModuleView(FileView* out, ViewFailure* failure) {
    *out = FileView{};
    FailView(failure, kViewOpened, 0);
    if (InjectFault(kOpenFile)) {
        FailView(failure, kViewNotOpened, ERROR_OPEN_FAILED);
        return 0;
    }
    HMODULE module = GetModuleHandleA(nullptr);
    for (uint32_t capacity = kModulePathFirst; capacity <= kModulePathMost; capacity *= 2) {
        uint32_t bytes = (capacity + kPrefixRoom) * sizeof(wchar_t);
        wchar_t* buffer = static_cast<wchar_t*>(AllocatePages(bytes));
        if (buffer == nullptr) {
            FailView(failure, kViewNotOpened, ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        wchar_t* path = buffer + kPrefixRoom;
        DWORD length = GetModuleFileNameW(module, path, capacity);
        HANDLE file = INVALID_HANDLE_VALUE;
        if (length != 0 && length < capacity) file = OpenModuleFile(path, length);
        DWORD error = GetLastError();
        ReleasePages(buffer, bytes);
        if (file != INVALID_HANDLE_VALUE) return MapOpenedFile(file, out, failure);
        if (length == 0 || length < capacity) {
            FailView(failure, kViewNotOpened, error);
            return 0;
        }
    }
    FailView(failure, kViewNotOpened, ERROR_FILENAME_EXCED_RANGE);
    return 0;
}

// A view of the whole file when it is no larger than kViewSpan (one mapping
// call, as for every file of usual size); larger files are viewed kViewSpan
// bytes at a time, so that 2 to 4 GiB need no free range of their size (the
// 32-bit build has none). Pieces never cross a span: their offsets are
// multiples of their length, which divides kViewSpan.
constexpr uint64_t kViewSpan = uint64_t(64) << 20;

int ReadFilePiece(FileView* view, uint64_t offset, uint32_t length) {
    if (InjectFault(kReadFile)) return 0;
    if (length > kFilePieceSize || offset > view->readEnd || length > view->readEnd - offset) return 0;
    if (view->window == nullptr || offset < view->windowOffset ||
        offset + length > view->windowOffset + view->windowSize) {
        if (view->window != nullptr) UnmapViewOfFile(view->window);
        view->window = nullptr;
        HANDLE mapping = reinterpret_cast<HANDLE>(view->mapping);
        uint64_t start = view->size <= kViewSpan ? 0 : offset / kViewSpan * kViewSpan;
        uint64_t span = view->size - start < kViewSpan ? view->size - start : kViewSpan;
        if (offset + length > start + span) return 0;
        SIZE_T mapLength = view->size <= kViewSpan ? 0 : SIZE_T(span);
#if defined(_WIN64)
        void* mapped = MapViewBelow4GiB(mapping, start, span, mapLength);
#else
        void* mapped = MapViewOfFile(mapping, FILE_MAP_READ, DWORD(start >> 32), DWORD(start), mapLength);
#endif
        if (mapped == nullptr) return 0;
        view->window = static_cast<uint8_t*>(mapped);
        view->windowOffset = start;
        view->windowSize = span;
    }
    view->data = view->window + (offset - view->windowOffset);
    return 1;
}

// Read with ReadFile, not through the mapping: the file's size was taken at
// the open, and a read at that size that finds a byte more means the file
// grew meanwhile, a short read that it was cut short; either way what was
// read is not the file as it is. Reads of kViewSpan at most, as the 32-bit
// build maps.
int ReadWholeFile(FileView* view, uint8_t* out) {
    if (InjectFault(kReadFile)) return 0;
    HANDLE file = reinterpret_cast<HANDLE>(view->file);
    uint64_t done = 0;
    for (;;) {
        uint64_t left = view->size - done;
        DWORD want = left == 0 ? 1 : DWORD(left < kViewSpan ? left : kViewSpan);
        uint8_t beyond;
        OVERLAPPED at = {};
        at.Offset = DWORD(done);
        at.OffsetHigh = DWORD(done >> 32);
        DWORD got = 0;
        BOOL read = ReadFile(file, left == 0 ? &beyond : out + done, want, &got, &at);
        // At the end a read gives no byte (or fails with ERROR_HANDLE_EOF).
        if (left == 0) return (read && got == 0) || (!read && GetLastError() == ERROR_HANDLE_EOF);
        if (!read || got == 0) return 0;
        done += got;
    }
}

void CloseFileView(FileView* view) {
    if (view->window != nullptr) UnmapViewOfFile(view->window);
    CloseHandle(reinterpret_cast<HANDLE>(view->mapping));
    CloseHandle(reinterpret_cast<HANDLE>(view->file));
    *view = FileView{};
    CountLiveViews(-1);
}

void GetHostModulePath(char* buffer, uint32_t size) {
    if (size == 0) return;
    ZeroMemory(buffer, size);
    // A path that does not fit fills the whole buffer, and not every system
    // ends it then (Windows XP and some Wine versions leave the last byte a
    // character of the path).
    GetModuleFileNameA(GetModuleHandleA(nullptr), buffer, size);
    buffer[size - 1] = 0;
}

// ---- File identity -------------------------------------------------------
// A handle that may read nothing, only the file's information, shared with
// every writer, renamer and deleter so that it stands in no one's way.
static int ReadIdentityOfHandle(HANDLE file, FileIdentity* out) {
    BY_HANDLE_FILE_INFORMATION information;
    int read = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!read) return 0;
    out->device = information.dwVolumeSerialNumber;
    out->inode = (uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    out->size = (uint64_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    out->lastWrite = int64_t((uint64_t(information.ftLastWriteTime.dwHighDateTime) << 32) |
                             information.ftLastWriteTime.dwLowDateTime);
    out->changed = int64_t((uint64_t(information.ftCreationTime.dwHighDateTime) << 32) |
                           information.ftCreationTime.dwLowDateTime);
    return 1;
}

int ReadFileIdentity(const char* path, FileIdentity* out, PathEncoding encoding) {
    *out = FileIdentity{};
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (encoding == kPathAnsi) {
        file = CreateFileA(path, 0, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    } else {
        WidePath wide;
        int noMemory;
        if (ToWidePath(path, &wide, &noMemory))
            file = CreateFileW(wide.text, 0, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ReleaseWidePath(&wide);
    }
    if (file == INVALID_HANDLE_VALUE) return 0;
    if (!ReadIdentityOfHandle(file, out)) {
        *out = FileIdentity{};
        return 0;
    }
    return 1;
}

// ---- Locks --------------------------------------------------------------
static SRWLOCK libraryLocks[kLibraryLockCount] = {SRWLOCK_INIT, SRWLOCK_INIT};

void TakeLibraryLock(LibraryLock lock) { AcquireSRWLockExclusive(&libraryLocks[lock]); }
void DropLibraryLock(LibraryLock lock) { ReleaseSRWLockExclusive(&libraryLocks[lock]); }

// ---- Threads ------------------------------------------------------------
static DWORD WINAPI RunWorker(LPVOID worker) {
    WorkerThread* started = static_cast<WorkerThread*>(worker);
    started->work(started->argument);
    return 0;
}

int StartWorker(WorkerThread* worker) {
    if (InjectFault(kStartThread)) return 0;
    HANDLE thread = CreateThread(nullptr, 0, RunWorker, worker, 0, nullptr);
    if (thread == nullptr) return 0;
    worker->thread = reinterpret_cast<uintptr_t>(thread);
    return 1;
}

void WaitForWorker(WorkerThread* worker) {
    HANDLE thread = reinterpret_cast<HANDLE>(worker->thread);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

uint32_t UsableCoreCount() {
    // The process's affinity: the processors of its group that it may use.
    DWORD_PTR process = 0, system = 0;
    uint32_t count = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        for (; process != 0; process &= process - 1) count++;
    }
    return count > 0 ? count : 1;
}
