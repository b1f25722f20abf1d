// Loaded file sets and caller memory: three files read once into memory of
// the library's own and measured from there by any number of threads, or
// three spans of the caller's memory measured as files. Measuring reads only
// memory: the bytes go to the same piece loop as a file's (MeasureSpan).
//
// A set is one allocation, read-only once loaded:
//   [revcheck_files][host file's bytes][file2's][file3's]
// each file starting at a multiple of kFileAlignment, so that a set costs
// its files' bytes and at most a page more in all.
#include <string.h>

#include "entry/measure.h"
#include "entry/service.h"
#include "platform/platform.h"
#include "revcheck.h"

struct revcheck_files {
    uint64_t allocationSize;
    // A skipped file is the empty span, and skipped says why it was skipped,
    // for every measurement of the set to report.
    ByteSpan files[3];
    FileSkip skipped[3];
};

constexpr uint64_t kFileAlignment = 64;

static uint64_t AlignUp(uint64_t value) {
    return (value + kFileAlignment - 1) / kFileAlignment * kFileAlignment;
}

static void CloseOpenedViews(FileView views[3], const int opened[3]) {
    for (uint32_t i = 0; i < 3; i++) {
        if (opened[i]) CloseFileView(&views[i]);
    }
}

// Opens the three files as revcheck_measure opens them, so that a file is
// skipped on exactly its rules (OpenFileView), skipped[i] saying why. 0 when
// one opened but cannot be read, with the others closed again: every file is
// marked unopened first, so that those after it are not taken for open.
static int OpenViews(const char* const paths[3], FileView views[3], int opened[3], FileSkip skipped[3]) {
    for (uint32_t i = 0; i < 3; i++) {
        opened[i] = 0;
        skipped[i] = FileSkip{REVCHECK_SKIP_NO_PATH, 0};
    }
    for (uint32_t i = 0; i < 3; i++) {
        if (paths[i] == nullptr) continue;
        ViewFailure failure;
        opened[i] = OpenFileView(paths[i], &views[i], &failure, kPathUtf8);
        skipped[i] = SkipOfView(failure);
        if (failure.kind == kViewUnreadable) {
            CloseOpenedViews(views, opened);
            return 0;
        }
    }
    return 1;
}

// The files are read into the set while they are all open: each read takes
// the whole file at its size at the open and checks that it ends there
// (ReadWholeFile), so a file cut short or grown while it is read fails the
// load instead of leaving part of it in the set.
extern "C" REVCHECK_API int REVCHECK_CDECL revcheck_files_load(const char* hostFile, const char* file2,
                                                               const char* file3, revcheck_files** filesOut,
                                                               revcheck_error* error) {
    if (filesOut == nullptr) {
        FillError(error, REVCHECK_BAD_ARGUMENT, -1, "no place for the loaded files");
        return 0;
    }
    *filesOut = nullptr;
    const char* paths[3] = {hostFile, file2, file3};
    FileView views[3];
    int opened[3];
    FileSkip skipped[3];
    if (!OpenViews(paths, views, opened, skipped)) {
        FillError(error, REVCHECK_FILE_UNREADABLE, -1, "a file opened but could not be read");
        return 0;
    }

    uint64_t offsets[3];
    uint64_t size = AlignUp(sizeof(revcheck_files));
    for (uint32_t i = 0; i < 3; i++) {
        offsets[i] = size;
        if (opened[i]) size = AlignUp(size + views[i].size);
    }
    uint8_t* pages = static_cast<uint8_t*>(AllocateFilePages(size));
    if (pages == nullptr) {
        CloseOpenedViews(views, opened);
        FillError(error, REVCHECK_NO_MEMORY, -1, "no memory for the loaded files");
        return 0;
    }
    revcheck_files* files = reinterpret_cast<revcheck_files*>(pages);
    files->allocationSize = size;
    for (uint32_t i = 0; i < 3; i++) {
        files->files[i] = ByteSpan{nullptr, 0};
        files->skipped[i] = skipped[i];
        if (!opened[i]) continue;
        if (!ReadWholeFile(&views[i], pages + offsets[i])) {
            CloseOpenedViews(views, opened);
            ReleaseFilePages(pages, size);
            FillError(error, REVCHECK_FILE_UNREADABLE, -1, "a file could not be read whole");
            return 0;
        }
        files->files[i] = ByteSpan{pages + offsets[i], views[i].size};
    }
    CloseOpenedViews(views, opened);
    MakePagesReadOnly(pages, size);
    *filesOut = files;
    FillError(error, REVCHECK_OK, -1, "");
    return 1;
}

extern "C" REVCHECK_API void REVCHECK_CDECL revcheck_files_free(revcheck_files* files) {
    if (files == nullptr) return;
    ReleaseFilePages(files, files->allocationSize);
}

// A loaded set and caller memory are measured alike: three spans. A set's
// skipped file is an empty span, skipped for the reason the set remembers
// (setSkips; null for caller memory, whose spans are their own reasons).
static int MeasureThreeSpans(const revcheck_formula* formula, const ByteSpan spans[3], const FileSkip* setSkips,
                             revcheck_result* result) {
    RunParams params;
    PrepareRunParams(&formula->revision, &params);
    uint32_t measured = 0;
    FileSkip skipped[3];
    RevisionOutcome outcome = MeasureSpans(formula->revision.program, spans, &params, &measured, skipped);
    if (setSkips != nullptr) {
        for (uint32_t i = 0; i < 3; i++) {
            if (skipped[i].reason != REVCHECK_NOT_SKIPPED) skipped[i] = setSkips[i];
        }
    }
    return FinishResult(outcome, measured, skipped, &params, result);
}

extern "C" REVCHECK_API int REVCHECK_CDECL revcheck_measure_files(const revcheck_formula* formula,
                                                                  const revcheck_files* files,
                                                                  revcheck_result* result) {
    if (!StartResult(result, formula != nullptr && files != nullptr)) return 0;
    return MeasureThreeSpans(formula, files->files, files->skipped, result);
}

extern "C" REVCHECK_API int REVCHECK_CDECL revcheck_measure_memory(const revcheck_formula* formula,
                                                                   const revcheck_span spans[3],
                                                                   revcheck_result* result) {
    if (!StartResult(result, formula != nullptr && spans != nullptr)) return 0;
    ByteSpan bytes[3];
    for (uint32_t i = 0; i < 3; i++) {
        bytes[i] = ByteSpan{static_cast<const uint8_t*>(spans[i].data), uint64_t(spans[i].size)};
    }
    return MeasureThreeSpans(formula, bytes, nullptr, result);
}

uint64_t LoadedSetSize(const revcheck_files* files) { return files->allocationSize; }
