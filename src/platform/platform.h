// The operations the core needs from the operating system, named after the
// need. win32.cpp provides them with the Win32 calls; posix.cpp (with the PE
// version-resource reader) provides the same results on Linux. Nothing in the
// core calls the operating system except through this header.
#pragma once

#include <stdint.h>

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
int ReadFixedVersionInfo(const char* path, FixedVersionInfo* out);

// ---- Directory entry ------------------------------------------------------
// What the directory says of one file: its name without any directory, the
// low 32 bits of its size and its last-write time in UTC as calendar fields
// (timeValid 0 when the time could not be converted; the fields are then 0).
struct DirectoryEntry {
    char name[260];
    uint32_t sizeLow;
    int timeValid;
    uint32_t year, month, day, hour, minute, second;
};
int FindDirectoryEntry(const char* path, DirectoryEntry* out);

// Formats the stamp line: format takes the name and seven unsigned values.
void FormatStampLine(char* out, const char* format, const char* name, const uint32_t values[7]);

// ---- Files ------------------------------------------------------------
// A read-only view of a whole file, opened with the sequential-scan hint.
struct FileView {
    const uint8_t* data;
    uint32_t sizeLow;  // low 32 bits of the file size
    uintptr_t file;    // platform handles, for UnmapFileView
    uintptr_t mapping;
    uint64_t mappedSize;
};
// 1 with the view filled; 0 when the file cannot be opened or mapped (missing,
// unreadable, not a regular file, empty, or too large to map). The generated
// code reads through 32-bit addresses (RunParams.varS), so in the 64-bit
// builds the view lies below 4 GiB, or the file is not mapped.
int MapFileView(const char* path, FileView* out);
void UnmapFileView(FileView* view);

// The path of the executable file of the current process, NUL-terminated;
// the buffer is left empty on failure.
void GetHostModulePath(char* buffer, uint32_t size);

// ---- Lock ---------------------------------------------------------------
// The one lock of the library: it keeps the allocator's cache of released
// pages whole while many threads allocate, and is held for a few
// instructions at a time. Compilations and measurements take no other lock.
void LockPageCache();
void UnlockPageCache();
