// The platform operations on Linux: the same results as the Win32 calls of
// win32.cpp, from mmap, pread, stat, /proc/self/exe and the PE reader of
// pe_version.cpp. In the tests' builds every operation counts itself and can
// be made to fail through InjectFault before it does its real work, as on
// Windows (platform/faults.h); the shipped library has neither.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/faults.h"
#include "platform/page_cache.h"
#include "platform/pe_version.h"
#include "platform/platform.h"
#include "platform/posix_read_ahead.h"

// ---- Pages -------------------------------------------------------------

void* AllocatePages(uint32_t size) {
    if (InjectFault(kAllocatePages)) return nullptr;
    if (size == 0) return nullptr;  // as VirtualAlloc, a size of 0 fails
    void* pages = size <= kCachedPageSize ? TakeCachedPage() : nullptr;
    if (pages == nullptr) {
        pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) return nullptr;
    }
    CountLivePages(+1);
    return pages;
}

// ---- Placement below 4 GiB (64-bit builds) ----------------------------------
// The generated code forms its addresses with 32-bit operations, so in the
// 64-bit build the code images and the file buffers it reads lie below 4 GiB.
// MAP_32BIT has the kernel choose a free range in the first 2 GiB; when that
// is full, addresses up to 4 GiB are tried in turn with MAP_FIXED_NOREPLACE,
// which fails rather than replace a mapping. A kernel that does not know the
// flag takes the address as a hint only, so every result is checked and one
// that lies too high is given back.
#if UINTPTR_MAX > 0xFFFFFFFFu
#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif
// Only x86-64 has MAP_32BIT; on other 64-bit processors the hints alone
// place the mapping.
#ifndef MAP_32BIT
#define MAP_32BIT 0
#endif
constexpr uint64_t kLowLimit = uint64_t(1) << 32;
constexpr uint64_t kFirstHint = uint64_t(1) << 28;  // 256 MiB, above the usual program images
constexpr uint64_t kHintStep = uint64_t(1) << 26;   // 64 MiB: at most 60 tries

static int EndsBelow4GiB(const void* address, size_t size) {
    uint64_t start = uint64_t(reinterpret_cast<uintptr_t>(address));
    return start < kLowLimit && kLowLimit - start >= size;
}

// For example, a 1 MiB buffer: MAP_32BIT puts it somewhere below 2 GiB; with
// those 2 GiB taken, 0x10000000 is tried, then 0x14000000, and so on.
static void* MapBelow4GiB(size_t size, int protection, int flags, int fd) {
    void* at = mmap(nullptr, size, protection, flags | MAP_32BIT, fd, 0);
    if (at != MAP_FAILED) {
        if (EndsBelow4GiB(at, size)) return at;
        munmap(at, size);
    }
    for (uint64_t hint = kFirstHint; hint < kLowLimit && kLowLimit - hint >= size; hint += kHintStep) {
        at = mmap(reinterpret_cast<void*>(uintptr_t(hint)), size, protection, flags | MAP_FIXED_NOREPLACE,
                  fd, 0);
        if (at == MAP_FAILED) continue;
        if (EndsBelow4GiB(at, size)) return at;
        munmap(at, size);
    }
    return MAP_FAILED;
}
#else
// Every address of the 32-bit build lies below 4 GiB.
static void* MapBelow4GiB(size_t size, int protection, int flags, int fd) {
    return mmap(nullptr, size, protection, flags, fd, 0);
}
#endif

void* AllocateCodePages(uint32_t size) {
    if (InjectFault(kAllocatePages)) return nullptr;
    if (size == 0) return nullptr;
    void* pages = TakeCachedCodePages(size);
    if (pages == nullptr) {
        pages = MapBelow4GiB(size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1);
        if (pages == MAP_FAILED) return nullptr;
    }
    CountLivePages(+1);
    return pages;
}

// A file's pages lie low where there is room, so that the generated code
// reads them in place; otherwise anywhere (the 32-bit build cannot map more
// than its address space: a size beyond it fails).
void* AllocateFilePages(uint64_t size) {
    if (InjectFault(kAllocatePages)) return nullptr;
    if (size == 0 || uint64_t(size_t(size)) != size) return nullptr;
    void* pages = MapBelow4GiB(size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1);
    if (pages == MAP_FAILED) {
        pages = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) return nullptr;
    }
    CountLivePages(+1);
    return pages;
}

void ReleaseFilePages(void* address, uint64_t size) {
    if (address == nullptr) return;
    munmap(address, size_t(size));
    CountLivePages(-1);
}

void MakePagesReadOnly(void* address, uint64_t size) { mprotect(address, size_t(size), PROT_READ); }

uint8_t* TakeCopyBuffer() {
    void* buffer = TakeKeptCopyBuffer();
    if (buffer != nullptr) return static_cast<uint8_t*>(buffer);
    if (InjectFault(kAllocatePages)) return nullptr;
    buffer = MapBelow4GiB(kCopyBufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1);
    return buffer == MAP_FAILED ? nullptr : static_cast<uint8_t*>(buffer);
}

void GiveBackCopyBuffer(uint8_t* buffer) {
    if (buffer != nullptr && !KeepCopyBuffer(buffer)) munmap(buffer, kCopyBufferSize);
}

void ReleasePages(void* address, uint32_t size) {
    // Callers release the result of a failed allocation too: nothing to do.
    if (address == nullptr) return;
    if (size > kCachedPageSize || !KeepReleasedPage(address)) munmap(address, size);
    CountLivePages(-1);
}

void ReleaseCodePages(void* address, uint32_t size) {
    if (address == nullptr) return;
    // Kept only once it can no longer run (the switch is not one of the
    // counted, injectable protection changes: releasing cannot fail).
    void* displaced = nullptr;
    uint32_t displacedSize = 0;
    int kept = IsKeptCodeSize(size) && mprotect(address, size, PROT_READ | PROT_WRITE) == 0 &&
               KeepReleasedCodePages(address, size, &displaced, &displacedSize);
    if (!kept) munmap(address, size);
    if (displaced != nullptr) munmap(displaced, displacedSize);
    CountLivePages(-1);
}

// A policy that forbids executable memory made at run time (SELinux's
// execmem denial, PaX MPROTECT, a hardened runtime) refuses the change with
// EACCES or EPERM; a lack of memory gives ENOMEM.
int TryMakePagesExecutable(void* address, uint32_t size, int* refused) {
    *refused = 0;
    if (InjectFault(kProtectPages)) return 0;
    if (InjectExecutionRefusal()) {
        *refused = 1;
        return 0;
    }
    if (mprotect(address, size, PROT_READ | PROT_EXEC) == 0) return 1;
    *refused = errno == EACCES || errno == EPERM;
    return 0;
}

int MakePagesExecutable(void* address, uint32_t size) {
    int refused;
    return TryMakePagesExecutable(address, size, &refused);
}

int MakePagesWritable(void* address, uint32_t size) {
    if (InjectFault(kProtectPages)) return 0;
    return mprotect(address, size, PROT_READ | PROT_WRITE) == 0;
}

// ---- Files ------------------------------------------------------------
// Files are read with pread, never mapped: a mapped file that another
// process cuts short while it is read kills the reader with SIGBUS, where a
// read just comes back short.
//
// Opening never blocks (a FIFO opens at once with O_NONBLOCK and is then
// refused as not a regular file) and never makes a terminal ours. A
// directory opens too: its status refuses it. 0 with *error set when the
// file could not be opened or its status not be had.
static int OpenForReading(const char* path, int* fd, struct stat* status, int* error) {
    *fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (*fd < 0) {
        *error = errno;
        return 0;
    }
    if (fstat(*fd, status) != 0) {
        *error = errno;
        close(*fd);
        *fd = -1;
        return 0;
    }
    return 1;
}

static void FailView(ViewFailure* failure, FileViewFailure kind, uint32_t systemError) {
    failure->kind = kind;
    failure->systemError = systemError;
}

// A path that names nothing (ENOENT), or goes through a file as if it were a
// directory (ENOTDIR), is missing; any other refusal is the system's, with
// its error number.
static void FailOpen(ViewFailure* failure, int error) {
    if (error == ENOENT || error == ENOTDIR)
        FailView(failure, kViewMissing, 0);
    else
        FailView(failure, kViewNotOpened, uint32_t(error));
}

// Measured files are smaller than 4 GiB, in every build.
constexpr uint64_t kMeasurableLimit = uint64_t(1) << 32;
constexpr uint64_t kReadAheadWithoutHint = 64 * 1024;

// An empty file is skipped, as CreateFileMappingA refuses one; so is
// anything that is not a regular file.
static FileViewFailure SkipOfStatus(const struct stat* status) {
    if (!S_ISREG(status->st_mode)) return kViewNotRegular;
    if (status->st_size <= 0) return kViewEmpty;
    if (uint64_t(status->st_size) >= kMeasurableLimit) return kViewTooLarge;
    return kViewOpened;
}

int OpenFileView(const char* path, FileView* out, ViewFailure* failure, PathEncoding) {
    *out = FileView{};
    FailView(failure, kViewOpened, 0);
    // An injected fault fails as a refused open does.
    if (InjectFault(kOpenFile)) {
        FailOpen(failure, EIO);
        return 0;
    }
    int fd;
    int error = 0;
    struct stat status;
    if (!OpenForReading(path, &fd, &status, &error)) {
        FailOpen(failure, error);
        return 0;
    }
    FileViewFailure skip = SkipOfStatus(&status);
    if (skip != kViewOpened) {
        FailView(failure, skip, 0);
        close(fd);
        return 0;
    }
    // The sequential-scan hint: the file is read once, front to back. A file
    // within the kernel's first read-ahead comes in whole at its first read,
    // so the hint would only cost a call.
    if (uint64_t(status.st_size) > kReadAheadWithoutHint) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    out->size = uint64_t(status.st_size);
    out->readEnd = out->size;
    out->file = uintptr_t(fd);
    CountLiveViews(+1);
    return 1;
}

// /proc/self/exe opens the running executable itself: neither a path too
// long for a buffer nor a file deleted, replaced or planted under its name
// since can put another file in its place.
int OpenHostModuleView(FileView* out, ViewFailure* failure) {
    return OpenFileView("/proc/self/exe", out, failure, kPathAnsi);
}

static_assert(kReadBufferSize == kFilePieceSize, "a read buffer holds one piece");

// A buffer of kFilePieceSize below 4 GiB, where the code can address it: a
// kept one, or a fresh mapping. Null when there is no room.
static uint8_t* TakeReadBuffer() {
    void* buffer = TakeCachedReadBuffer();
    if (buffer == nullptr) {
        buffer = MapBelow4GiB(kFilePieceSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1);
        if (buffer == MAP_FAILED) return nullptr;
    }
    return static_cast<uint8_t*>(buffer);
}

static void GiveBackReadBuffer(uint8_t* buffer) {
    if (buffer != nullptr && !KeepReadBuffer(buffer)) munmap(buffer, kFilePieceSize);
}

// Files from this size on are read ahead by a thread of their own: for a
// smaller file starting the thread would cost more than the overlap saves.
constexpr uint64_t kReadAheadFrom = uint64_t(4) << 20;

// The piece of the reader ahead when it is the one asked for, else a read of
// our own (after the reader's read, which must end before its buffer is
// used again). Then the next piece of the same length is asked for while the
// code runs over this one.
static int ReadAheadPiece(FileView* view, ReadAhead* reader, uint64_t offset, uint32_t length) {
    int read;
    if (view->aheadLength != 0 && view->aheadOffset == offset && view->aheadLength >= length) {
        read = AwaitRead(reader);
        uint8_t* filled = view->spare;
        view->spare = view->window;
        view->window = filled;
    } else {
        if (view->aheadLength != 0) AwaitRead(reader);
        read = ReadExactly(int(view->file), offset, view->window, length);
    }
    view->aheadLength = 0;
    if (!read) return 0;
    uint64_t next = offset + length;
    if (next < view->readEnd && (view->spare != nullptr || (view->spare = TakeReadBuffer()) != nullptr)) {
        uint64_t left = view->readEnd - next;
        view->aheadOffset = next;
        view->aheadLength = left < length ? uint32_t(left) : length;
        RequestRead(reader, view->spare, view->aheadOffset, view->aheadLength);
    }
    return 1;
}

// One buffer of kFilePieceSize per open file, taken on the first read and
// kept for the next file at close; a large file has a second one, which the
// reader ahead fills meanwhile.
int ReadFilePiece(FileView* view, uint64_t offset, uint32_t length) {
    if (InjectFault(kReadFile)) return 0;
    if (length > kFilePieceSize || offset > view->readEnd || length > view->readEnd - offset) return 0;
    if (view->window == nullptr) {
        view->window = TakeReadBuffer();
        if (view->window == nullptr) return 0;
        view->windowSize = kFilePieceSize;
        // Without a thread the file is read piece by piece all the same.
        if (view->readEnd >= kReadAheadFrom) view->mapping = uintptr_t(StartReadAhead(int(view->file)));
    }
    ReadAhead* reader = reinterpret_cast<ReadAhead*>(view->mapping);
    int read = reader != nullptr ? ReadAheadPiece(view, reader, offset, length)
                                 : ReadExactly(int(view->file), offset, view->window, length);
    if (!read) return 0;
    view->windowOffset = offset;
    view->data = view->window;
    return 1;
}

// The file's size was taken at the open; a read at that size finding a byte
// more means that the file grew meanwhile, and a short read that it was cut
// short: either way what was read is not the file as it is.
int ReadWholeFile(FileView* view, uint8_t* out) {
    if (InjectFault(kReadFile)) return 0;
    int fd = int(view->file);
    if (!ReadExactly(fd, 0, out, view->size)) return 0;
    uint8_t beyond;
    ssize_t more;
    do {
        more = pread(fd, &beyond, 1, off_t(view->size));
    } while (more < 0 && errno == EINTR);
    return more == 0;
}

void CloseFileView(FileView* view) {
    ReadAhead* reader = reinterpret_cast<ReadAhead*>(view->mapping);
    if (reader != nullptr) {
        if (view->aheadLength != 0) AwaitRead(reader);
        StopReadAhead(reader);
    }
    GiveBackReadBuffer(view->spare);
    GiveBackReadBuffer(view->window);
    close(int(view->file));
    *view = FileView{};
    CountLiveViews(-1);
}

void GetHostModulePath(char* buffer, uint32_t size) {
    memset(buffer, 0, size);
    if (size < 2) return;
    // readlink does not terminate the path; the zeroed buffer does.
    ssize_t length = readlink("/proc/self/exe", buffer, size - 1);
    if (length < 0) buffer[0] = 0;
}

// ---- Errors -------------------------------------------------------------
// glibc's strerror_r (the GNU form, which C++ builds get) may return its own
// constant text instead of filling the buffer; either way the text is
// copied out, and no thread shares a buffer with another.
void DescribeSystemError(uint32_t error, char* out, uint32_t size) {
    if (size == 0) return;
    char buffer[256];
    const char* text = strerror_r(int(error), buffer, sizeof buffer);
    if (text == nullptr || text[0] == '\0')
        snprintf(out, size, "error %u", error);
    else
        snprintf(out, size, "%s", text);
}

// ---- Version resource -----------------------------------------------------
// As GetFileVersionInfoA does, the version information is copied out of the
// file into a buffer of its size from AllocatePages (a size of 0, when there
// is no resource, fails there as it does on Windows), and the root block is
// then queried in that buffer, which is released on every path. The file is
// read, not mapped (a file cut short meanwhile fails a read), and only as far
// as the resource's root block declares.
struct VersionFile {
    int fd;
};

static int ReadVersionFileAt(void* context, uint64_t offset, uint8_t* out, uint32_t length) {
    return ReadExactly(static_cast<VersionFile*>(context)->fd, offset, out, length);
}

int ReadFixedVersionInfo(const char* path, FixedVersionInfo* out, PathEncoding) {
    *out = FixedVersionInfo{};
    VersionFile file = {-1};
    struct stat status;
    uint64_t offset = 0;
    uint32_t length = 0;
    int error = 0;
    int opened = OpenForReading(path, &file.fd, &status, &error);
    if (opened && S_ISREG(status.st_mode) && status.st_size > 0) {
        PeSource source = {nullptr, uint64_t(status.st_size), ReadVersionFileAt, &file};
        if (!FindPeVersionBlock(&source, &offset, &length)) length = 0;
    }
    uint8_t* buffer = static_cast<uint8_t*>(AllocatePages(length));
    int copied = buffer != nullptr && ReadExactly(file.fd, offset, buffer, length);
    if (opened) close(file.fd);

    int found = copied && ReadVersionRoot(buffer, length, out);
    ReleasePages(buffer, length);
    if (!found) *out = FixedVersionInfo{};
    return found;
}

// ---- Directory entry ------------------------------------------------------
// The name is the path's last component, as the directory lists it; a path
// that ends in a separator names no entry. A directory's size is 0, as the
// Windows directory reports it.
int FindDirectoryEntry(const char* path, DirectoryEntry* out, PathEncoding) {
    *out = DirectoryEntry{};
    struct stat status;
    if (stat(path, &status) != 0) return 0;
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    if (name[0] == 0) return 0;
    snprintf(out->name, sizeof out->name, "%s", name);
    out->sizeLow = S_ISDIR(status.st_mode) ? 0 : uint32_t(uint64_t(status.st_size));

    // The last-write time in UTC; where it can't be converted, zeros.
    struct tm calendar;
    time_t seconds = status.st_mtime;
    if (gmtime_r(&seconds, &calendar) != nullptr) {
        out->timeValid = 1;
        out->year = uint32_t(calendar.tm_year + 1900);
        out->month = uint32_t(calendar.tm_mon + 1);
        out->day = uint32_t(calendar.tm_mday);
        out->hour = uint32_t(calendar.tm_hour);
        out->minute = uint32_t(calendar.tm_min);
        out->second = uint32_t(calendar.tm_sec);
    }
    return 1;
}

// The stamp line is at most 60 characters and its NUL.
void FormatStampLine(char* out, const char* format, const char* name, const uint32_t values[7]) {
    snprintf(out, 61, format, name, values[0], values[1], values[2], values[3], values[4], values[5],
             values[6]);
}

// ---- File identity -------------------------------------------------------

int ReadFileIdentity(const char* path, FileIdentity* out, PathEncoding) {
    *out = FileIdentity{};
    struct stat status;
    if (stat(path, &status) != 0) return 0;
    out->device = uint64_t(status.st_dev);
    out->inode = uint64_t(status.st_ino);
    out->size = uint64_t(status.st_size);
    out->lastWrite = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    out->changed = int64_t(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return 1;
}

// ---- Locks --------------------------------------------------------------
static pthread_mutex_t libraryLocks[kLibraryLockCount] = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER};

void TakeLibraryLock(LibraryLock lock) { pthread_mutex_lock(&libraryLocks[lock]); }
void DropLibraryLock(LibraryLock lock) { pthread_mutex_unlock(&libraryLocks[lock]); }

// fork() copies only the calling thread: a lock that another thread held at
// that moment stays held in the child for ever, and the child's first
// compilation hangs on it (as a child of Python's multiprocessing would).
// So every lock is taken before the fork, which then finds the caches whole,
// and released after it in the parent and in the child alike: the child's
// one thread is the thread that took them, so it may unlock them (making a
// held mutex anew instead is undefined). No lock is ever taken while another
// is held, so taking them all in one order cannot deadlock. The library's
// locks are the only ones that outlive a call: a reader ahead's lock belongs
// to the one call that made it, which does not go on in the child.
static void TakeLocksBeforeFork() {
    for (uint32_t i = 0; i < kLibraryLockCount; i++) pthread_mutex_lock(&libraryLocks[i]);
}
static void ReleaseLocksAfterFork() {
    for (uint32_t i = kLibraryLockCount; i-- > 0;) pthread_mutex_unlock(&libraryLocks[i]);
}

// Registered once, when the library is loaded (a shared library that is
// unloaded takes its handlers with it).
static int RegisterForkHandlers() {
    return pthread_atfork(TakeLocksBeforeFork, ReleaseLocksAfterFork, ReleaseLocksAfterFork) == 0;
}
static const int forkHandlersRegistered = RegisterForkHandlers();

// ---- Threads ------------------------------------------------------------
static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "a thread's handle fits the record");

static void* RunWorker(void* worker) {
    WorkerThread* started = static_cast<WorkerThread*>(worker);
    started->work(started->argument);
    return nullptr;
}

int StartWorker(WorkerThread* worker) {
    if (InjectFault(kStartThread)) return 0;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, RunWorker, worker) != 0) return 0;
    worker->thread = uintptr_t(thread);
    return 1;
}

void WaitForWorker(WorkerThread* worker) { pthread_join(pthread_t(worker->thread), nullptr); }

uint32_t UsableCoreCount() {
    // The affinity mask is what a taskset or a container's cpuset leaves the
    // process; a machine with more processors than the mask holds reports
    // them online instead.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        int count = CPU_COUNT(&allowed);
        if (count > 0) return uint32_t(count);
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? uint32_t(online) : 1;
}
