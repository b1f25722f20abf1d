// Paths on Windows: the service API takes UTF-8 and opens it through the
// wide calls, so a name outside the ANSI code page (Greek and Chinese
// letters here) is measured, loaded and stamped; CheckRevision keeps the
// ANSI calls, and takes its paths in the ANSI code page.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "entry/entry.h"
#include "platform/faults.h"
#include "revcheck.h"
#include "support/revision_check.h"
#include "support/test_paths.h"

namespace {

std::wstring Widen(const std::string& text, UINT codePage) {
    int length = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size_t(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(codePage, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(wide.size() - 1);
    return wide;
}

// The bytes of wide in codePage; *exact 0 when a character has none there.
std::string Narrow(const std::wstring& wide, UINT codePage, BOOL* exact) {
    BOOL usedDefault = FALSE;
    BOOL* defaultFlag = codePage == CP_UTF8 ? nullptr : &usedDefault;
    DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int length = WideCharToMultiByte(codePage, flags, wide.c_str(), -1, nullptr, 0, nullptr, defaultFlag);
    std::string narrow(size_t(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(codePage, flags, wide.c_str(), -1, &narrow[0], length, nullptr, defaultFlag);
    narrow.resize(narrow.size() - 1);
    *exact = !usedDefault;
    return narrow;
}

TEST(LoadedFilesWindows, Utf8PathsOutsideTheAnsiCodePageAreMeasuredLoadedAndStamped) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    const std::wstring dir = Widen(TestScratchDirectory("utf8-paths"), CP_ACP) + L"\\";
    // "Αρχείο-文件.bin" and "ένα.dll"
    const std::wstring dataName = L"\x0391\x03C1\x03C7\x03B5\x03AF\x03BF-\x6587\x4EF6.bin";
    const std::wstring versionName = L"\x03AD\x03BD\x03B1.dll";
    BOOL exact;
    Narrow(dataName, CP_ACP, &exact);
    ASSERT_FALSE(exact) << "the name must lie outside the ANSI code page " << GetACP();
    ASSERT_TRUE(CopyFileW(Widen(refs.file2, CP_ACP).c_str(), (dir + dataName).c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(Widen(refs.versionFile, CP_ACP).c_str(), (dir + versionName).c_str(), FALSE));
    const std::string data = Narrow(dir + dataName, CP_UTF8, &exact);
    const std::string version = Narrow(dir + versionName, CP_UTF8, &exact);

    revcheck_formula* formula = nullptr;
    ASSERT_EQ(revcheck_compile(kSampleFormula, &formula, nullptr), 1);
    revcheck_result result;
    ASSERT_EQ(revcheck_measure(formula, refs.host.c_str(), data.c_str(), refs.file3.c_str(), &result), 1);
    EXPECT_EQ(result.measured, 7u);
    EXPECT_EQ(result.checksum, kSampleChecksum);
    revcheck_files* set = nullptr;
    ASSERT_EQ(revcheck_files_load(refs.host.c_str(), data.c_str(), refs.file3.c_str(), &set, nullptr), 1);
    ASSERT_EQ(revcheck_measure_files(formula, set, &result), 1);
    EXPECT_EQ(result.measured, 7u);
    EXPECT_EQ(result.checksum, kSampleChecksum);
    revcheck_files_free(set);

    // CopyFileW keeps the last-write time, so the stamp is the reference's
    // with the UTF-8 name.
    uint32_t number = 0;
    char stamp[kStampCapacity];
    ASSERT_EQ(revcheck_version_stamp(version.c_str(), &number, stamp, sizeof stamp), 1);
    EXPECT_EQ(number, kReferenceVersion);
    EXPECT_EQ(std::string(stamp), Narrow(versionName, CP_UTF8, &exact) + " 12/31/99 23:59:58 1500");

    // The same bytes through CheckRevision are ANSI, which names no such
    // file: file2 is skipped.
    uint32_t checksum = 0;
    RevisionReport report;
    ASSERT_EQ(CheckRevisionWithHost(refs.host.c_str(), refs.versionFile.c_str(), data.c_str(), refs.file3.c_str(),
                                    kSampleFormula, &number, &checksum, stamp, &report),
              1);
    EXPECT_EQ(report.filesMeasured, 5u);
    revcheck_free(formula);
}

// A name that the ANSI code page holds ("café.bin"): CheckRevision opens
// its ANSI bytes, which are not UTF-8, so the service API skips them.
TEST(LoadedFilesWindows, CheckRevisionTakesAnsiPaths) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    const std::wstring path = Widen(TestScratchDirectory("ansi-paths"), CP_ACP) + L"\\caf\x00E9.bin";
    BOOL exact;
    const std::string ansi = Narrow(path, CP_ACP, &exact);
    if (!exact || GetACP() == CP_UTF8) GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no single-byte e-acute";
    ASSERT_TRUE(CopyFileW(Widen(refs.file2, CP_ACP).c_str(), path.c_str(), FALSE));

    uint32_t number = 0, checksum = 0;
    char stamp[kStampCapacity];
    RevisionReport report;
    ASSERT_EQ(CheckRevisionWithHost(refs.host.c_str(), refs.versionFile.c_str(), ansi.c_str(), refs.file3.c_str(),
                                    kSampleFormula, &number, &checksum, stamp, &report),
              1);
    EXPECT_EQ(report.filesMeasured, 7u);
    EXPECT_EQ(checksum, kSampleChecksum);

    revcheck_formula* formula = nullptr;
    ASSERT_EQ(revcheck_compile(kSampleFormula, &formula, nullptr), 1);
    revcheck_result result;
    ASSERT_EQ(revcheck_measure(formula, refs.host.c_str(), ansi.c_str(), refs.file3.c_str(), &result), 1);
    EXPECT_EQ(result.measured, 5u);
    EXPECT_EQ(result.skipped[1], uint32_t(REVCHECK_SKIP_MISSING));  // not UTF-8: it names no file
    const std::string utf8 = Narrow(path, CP_UTF8, &exact);
    ASSERT_EQ(revcheck_measure(formula, refs.host.c_str(), utf8.c_str(), refs.file3.c_str(), &result), 1);
    EXPECT_EQ(result.measured, 7u);
    revcheck_free(formula);
}

// Closes the handle it holds when the test ends, by a failed assertion too:
// a handle left open keeps its file refused until the program ends.
struct HeldHandle {
    HANDLE handle;
    ~HeldHandle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// Skip reasons that Windows gives: a file another process holds without
// sharing is refused with the system's error number, by revcheck_measure and
// by a load alike; a device (NUL) is not a regular file.
TEST(LoadedFilesWindows, SkipReasonsOfWindows) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    const std::string locked = TestScratchDirectory("skip-reasons-windows") + "\\locked.bin";
    ASSERT_TRUE(CopyFileA(refs.file2.c_str(), locked.c_str(), FALSE));
    const HeldHandle holder = {CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)};
    ASSERT_NE(holder.handle, INVALID_HANDLE_VALUE);
    revcheck_formula* formula = nullptr;
    ASSERT_EQ(revcheck_compile(kSampleFormula, &formula, nullptr), 1);
    const struct {
        const char* path;
        uint32_t reason;
        uint32_t systemError;
    } cases[] = {
        {locked.c_str(), REVCHECK_SKIP_UNREADABLE, ERROR_SHARING_VIOLATION},
        {"NUL", REVCHECK_SKIP_NOT_REGULAR, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        revcheck_result byPath, loaded;
        ASSERT_EQ(revcheck_measure(formula, refs.host.c_str(), c.path, refs.file3.c_str(), &byPath), 1);
        revcheck_files* set = nullptr;
        ASSERT_EQ(revcheck_files_load(refs.host.c_str(), c.path, refs.file3.c_str(), &set, nullptr), 1);
        ASSERT_EQ(revcheck_measure_files(formula, set, &loaded), 1);
        revcheck_files_free(set);
        for (const revcheck_result* got : {&byPath, &loaded}) {
            EXPECT_EQ(got->measured, 5u);
            EXPECT_EQ(got->skipped[1], c.reason);
            EXPECT_EQ(got->skip_error[1], c.systemError);
        }
    }
    revcheck_free(formula);
}

// Leaves the stack below the caller's frame full of ones, as a program's
// earlier calls leave it: a local that the next call forgets to set then
// holds no zero.
__attribute__((noinline)) void DirtyTheStack() {
    volatile unsigned char bytes[16384];
    for (size_t i = 0; i < sizeof bytes; i++) bytes[i] = 0xFF;
}

// A UTF-8 path longer than MAX_PATH takes pages for its wide form; without
// them the file cannot be opened, and is unreadable rather than skipped. A
// load that meets it first fails, and closes only what it opened: the files
// after it, never reached, have no view to close.
TEST(LoadedFilesWindows, LoadEndedByAnUnreadableFileClosesOnlyItsViews) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    const std::string longPath = TestScratchDirectory("long-unreadable") + "\\" + std::string(300, 'n') + ".bin";
    const int32_t pages = platformFaults.livePages;
    const int32_t views = platformFaults.liveViews;
    ResetFaults();
    platformFaults.failAt[kAllocatePages] = 1;  // the long path's wide form
    DirtyTheStack();
    revcheck_files* set = nullptr;
    revcheck_error error;
    EXPECT_EQ(revcheck_files_load(longPath.c_str(), refs.file2.c_str(), refs.file3.c_str(), &set, &error), 0);
    ResetFaults();
    EXPECT_EQ(error.status, REVCHECK_FILE_UNREADABLE);
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(platformFaults.liveViews, views);
    EXPECT_EQ(platformFaults.livePages, pages);
}

}  // namespace
