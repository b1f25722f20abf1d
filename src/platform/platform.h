// The operations the core needs from the operating system, named after the
// need. win32.cpp provides them with the Win32 calls; posix.cpp (with the PE
// version-resource reader) provides the same results on Linux. Nothing in the
// core calls the operating system except through this header.
#pragma once

#include <stdint.h>

// ---- Paths ----------------------------------------------------------------
// How a path's bytes name a file. CheckRevision's hosts pass paths in the
// ANSI code page of the process, and Windows opens them with the ANSI calls;
// the service API takes UTF-8, which Windows opens through the wide calls
// (a UTF-8 path that is not valid UTF-8 names no file there). Linux paths
// are bytes either way.
enum PathEncoding : uint32_t {
    kPathAnsi = 0,
    kPathUtf8 = 1,
};

// ---- Pages -------------------------------------------------------------
// Committed, zero-filled, readable and writable pages; null on failure. Every
// allocation is released on its own, with the size it was allocated with;
// released one-page allocations may be handed out again (zero-filled).
void* AllocatePages(uint32_t size);
void ReleasePages(void* address, uint32_t size);
// Code memory is never writable and executable at once: pages are switched
// to read-execute before they run and back to read-write to be changed.
int MakePagesExecutable(void* address, uint32_t size);
int MakePagesWritable(void* address, uint32_t size);
// As MakePagesExecutable, telling why a change failed: *refused is 1 when
// the system denies the process executable memory for lack of permission (a
// security policy that forbids code made at run time), 0 for any other
// failure, such as a lack of memory.
int TryMakePagesExecutable(void* address, uint32_t size, int* refused);
// Pages for code images: as AllocatePages (counted and failed as the same
// operation), and in the 64-bit builds placed below 4 GiB. The images reach
// each other with 32-bit relative jumps, and the runner refuses images that
// lie higher. A placement never replaces an existing mapping: where no free
// range is low enough, the result is null.
void* AllocateCodePages(uint32_t size);
// Releases code pages. They are made read-write and may be kept for a later
// AllocateCodePages of the same page count; they never go to the cache of
// released data pages that AllocatePages draws on.
void ReleaseCodePages(void* address, uint32_t size);

// ---- Loaded files and copies ----------------------------------------------
// Pages that hold loaded files for the code to read in place: as
// AllocatePages (counted and failed as the same operation) but of any size,
// and in the 64-bit builds placed below 4 GiB, where the generated code
// addresses them, whenever a free range there takes them; elsewhere when
// none does (the code then reads them through copy buffers).
void* AllocateFilePages(uint64_t size);
void ReleaseFilePages(void* address, uint64_t size);
// Makes the pages read-only: nothing writes a loaded file after it was
// read. Not counted: a refusal leaves them writable, which changes nothing
// the library does with them.
void MakePagesReadOnly(void* address, uint64_t size);

// A buffer of kCopyBufferSize bytes below 4 GiB through which the generated
// code of the 64-bit builds reads memory that lies higher. Buffers given back
// are kept for the next taker, so once a few exist taking and giving back
// makes no system call and takes no lock; a fresh one is a counted
// allocation (not a live page). Null when none can be had.
constexpr uint32_t kCopyBufferSize = 64 * 1024;
uint8_t* TakeCopyBuffer();
void GiveBackCopyBuffer(uint8_t* buffer);

// ---- Version resource -----------------------------------------------------
// The fixed version information of a file's version resource, as the root
// block of the resource reports it. length is the length the root block
// declares; the four version words are filled only when it is at least 52.
struct FixedVersionInfo {
    uint32_t productVersionMS;
    uint32_t productVersionLS;
    uint32_t fileVersionMS;
    uint32_t fileVersionLS;
    uint32_t length;
};
// 1 when the file has version information with a root block, 0 otherwise.
int ReadFixedVersionInfo(const char* path, FixedVersionInfo* out, PathEncoding encoding);

// ---- Directory entry ------------------------------------------------------
// What the directory says of one file: its name without any directory (in
// the path's encoding), the
// low 32 bits of its size and its last-write time in UTC as calendar fields
// (timeValid 0 when the time could not be converted; the fields are then 0).
struct DirectoryEntry {
    char name[260];
    uint32_t sizeLow;
    int timeValid;
    uint32_t year, month, day, hour, minute, second;
};
int FindDirectoryEntry(const char* path, DirectoryEntry* out, PathEncoding encoding);

// Formats the stamp line: format takes the name and seven unsigned values.
void FormatStampLine(char* out, const char* format, const char* name, const uint32_t values[7]);

// ---- File identity -------------------------------------------------------
// What tells one state of a file from another without reading it: the
// device (Windows: the volume's serial number) and inode (the file index)
// name the file, and the size, the last-write time and the status-change
// time (Windows: the creation time) tell a file rewritten in place. The tool
// keeps loaded sets and loads one again when any of these changed. 0 when
// nothing can be learnt of the path (missing, or not to be looked at), with
// *out all zero.
struct FileIdentity {
    uint64_t device;
    uint64_t inode;
    uint64_t size;
    int64_t lastWrite;  // in the system's own units: nanoseconds, or 100 ns
    int64_t changed;
};
int ReadFileIdentity(const char* path, FileIdentity* out, PathEncoding encoding);

// ---- Files ------------------------------------------------------------
// A file handed to the generated code piece by piece, each piece at an
// address below 4 GiB (the code reads through 32-bit addresses,
// RunParams.varS). On Windows the pieces lie in read-only views of a mapping
// of the file; on Linux they are read into buffers of the library's own, so
// that a file cut short by another process while it is measured gives a
// short read instead of a fault in the host.
struct FileView {
    uint64_t size;        // the file's size: 1 to 4 GiB - 1
    uint64_t readEnd;     // where the pieces asked for end: the size, unless
                          // the caller lowers it before the first piece
    const uint8_t* data;  // the piece of the last ReadFilePiece
    uintptr_t file;       // the platform's handles and buffers, for the calls below
    uintptr_t mapping;    // Windows: the mapping; Linux: the reader ahead, if any
    uint8_t* window;
    uint64_t windowOffset;
    uint64_t windowSize;
    uint8_t* spare;       // Linux: the buffer the reader ahead fills
    uint64_t aheadOffset; // and what it was asked for (aheadLength 0: nothing)
    uint32_t aheadLength;
};
// The largest piece ReadFilePiece hands out at once.
constexpr uint32_t kFilePieceSize = 1u << 20;

// Why OpenFileView gave no view. Every kind but kViewUnreadable is a reason
// to skip the file; systemError is the system's error number (errno,
// GetLastError) behind kViewNotOpened, 0 for every other kind.
enum FileViewFailure : uint32_t {
    kViewOpened = 0,      // no failure: the view is open
    kViewMissing = 1,     // no file at the path, or a directory on the way missing
    kViewNotOpened = 2,   // the system refused the open: a permission, a lock, a loop of links
    kViewEmpty = 3,
    kViewTooLarge = 4,    // 4 GiB or more
    kViewNotRegular = 5,  // a directory, device, FIFO or socket
    kViewUnreadable = 6,  // it opened but cannot be read (Windows: no mapping of a non-empty file)
};
struct ViewFailure {
    FileViewFailure kind;
    uint32_t systemError;
};

// Opens the file at path for measuring, with the sequential-scan hint: 1 with
// out filled and failure->kind kViewOpened. 0 with failure saying why: a
// reason to skip the file, or kViewUnreadable when it opened but cannot be
// read.
int OpenFileView(const char* path, FileView* out, ViewFailure* failure, PathEncoding encoding);
// The same for the executable file of the current process, whatever its path
// is or has become (a long path, or a file deleted or replaced since).
int OpenHostModuleView(FileView* out, ViewFailure* failure);
// Makes view->data hold the length bytes of the file from offset (length at
// most kFilePieceSize, offset + length at most readEnd). Pieces are asked for
// front to back, and nothing past readEnd is read. 0 when they cannot be read whole: the file was cut short or
// could not be read, or memory or address space ran out.
int ReadFilePiece(FileView* view, uint64_t offset, uint32_t length);
// Reads the whole file (view->size bytes) into out, for a set loaded once
// and kept: 1 only when exactly that many bytes were read and the file ends
// there. 0 when it was cut short, grew, or could not be read. Counted as one
// read (kReadFile). Not to be mixed with ReadFilePiece on the same view.
int ReadWholeFile(FileView* view, uint8_t* out);
void CloseFileView(FileView* view);

// The path of the executable file of the current process, NUL-terminated, for
// showing; the buffer is left empty on failure. Measuring goes through
// OpenHostModuleView.
void GetHostModulePath(char* buffer, uint32_t size);

// ---- Errors -------------------------------------------------------------
// The system's one-line text for an error number of its own (errno,
// GetLastError), such as a skipped file's revcheck_result.skip_error:
// "Permission denied". The library never shows it: the tool does.
// NUL-terminated and cut to size; "error N" for a number the system has no
// text for.
void DescribeSystemError(uint32_t error, char* out, uint32_t size);

// ---- Locks --------------------------------------------------------------
// The library's locks: the page cache's, which keeps the allocator's cache of
// released pages whole while many threads allocate, and the step cache's,
// which keeps the cache of built step images whole (program/step_cache.h).
// Each is held for a few instructions at a time, and never while the other
// is taken. Compilations and measurements take no other lock. A child forked
// while another thread held one finds it free (posix.cpp).
enum LibraryLock : uint32_t {
    kPageCacheLock = 0,
    kStepCacheLock = 1,
    kLibraryLockCount = 2
};
void TakeLibraryLock(LibraryLock lock);
void DropLibraryLock(LibraryLock lock);

// ---- Threads ------------------------------------------------------------
// A worker: work(argument) run on a thread of its own. The record stays in
// place, untouched, from StartWorker until WaitForWorker returns.
struct WorkerThread {
    void (*work)(void* argument);
    void* argument;
    uintptr_t thread;  // the platform's handle of the thread
};
// Starts worker->work(worker->argument) on a new thread: 1 when it runs; 0
// when no thread could be made, and the caller then does the work itself.
int StartWorker(WorkerThread* worker);
// Waits until the worker's work has returned, and releases its thread.
void WaitForWorker(WorkerThread* worker);
// How many processors this process may run on (its affinity), at least 1.
uint32_t UsableCoreCount();
