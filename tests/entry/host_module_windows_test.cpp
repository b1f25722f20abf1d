// A host started from a folder so deep that its module path does not fit 260
// characters (the entry_long_module_path test copies this program there and
// runs this test alone): the path is fetched again into a buffer that fits,
// and the executable itself is measured, never a file planted under the first
// 259 characters of its path, which a cut lookup would open.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>
#include <string>

#include "revcheck.h"
#include "revision_call.h"
#include "support/pe_fixture.h"

namespace {

const char kFormula[] = "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B";

TEST(HostModuleWindows, LongModulePathIsFetchedWholeAndNotCut) {
    if (getenv("REVCHECK_DEEP_HOST") == nullptr) GTEST_SKIP() << "runs from a deep folder (entry_long_module_path)";
    static wchar_t wide[32768];
    DWORD length = GetModuleFileNameW(nullptr, wide, 32768);
    ASSERT_GT(length, 260u);
    ASSERT_LT(length, 32768u);
    char ansi[32768 * 2];
    int ansiLength = WideCharToMultiByte(CP_ACP, 0, wide, int(length), ansi, sizeof ansi, nullptr, nullptr);
    ASSERT_GT(ansiLength, 260);
    const std::string self(ansi, size_t(ansiLength));

    // The planted file under the cut name (which must end inside the file
    // name, so that it can be a file), written through the long form.
    std::string cut = self.substr(0, 259);
    ASSERT_EQ(cut.find('\\', self.rfind('\\') + 1), std::string::npos);
    std::wstring cutWide = L"\\\\?\\" + std::wstring(wide, 259);
    HANDLE plant = CreateFileW(cutWide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
    ASSERT_NE(plant, INVALID_HANDLE_VALUE);
    const std::vector<uint8_t>& planted = References().host.bytes;
    DWORD written = 0;
    WriteFile(plant, planted.data(), DWORD(planted.size()), &written, nullptr);
    CloseHandle(plant);
    ASSERT_EQ(written, planted.size());

    // What the host must measure: its own bytes, here read through the long
    // form and measured again from a copy under a short path.
    HANDLE selfFile = CreateFileW((L"\\\\?\\" + std::wstring(wide, length)).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(selfFile, INVALID_HANDLE_VALUE);
    std::vector<uint8_t> bytes(GetFileSize(selfFile, nullptr));
    DWORD read = 0;
    ReadFile(selfFile, bytes.data(), DWORD(bytes.size()), &read, nullptr);
    CloseHandle(selfFile);
    ASSERT_EQ(read, bytes.size());
    const ReferenceSet& refs = References();
    std::string shortCopy = refs.dir + "/own-copy.exe";
    ASSERT_EQ(WriteBytesToFile(shortCopy, bytes), 1);
    RevisionCall own = CallCheckRevision(shortCopy, refs.paths.versionFile, refs.paths.file2, refs.paths.file3,
                                         kFormula);
    ASSERT_EQ(own.report.filesMeasured, 7u);
    RevisionCall cutCall = CallCheckRevision(cut, refs.paths.versionFile, refs.paths.file2, refs.paths.file3,
                                             kFormula);
    ASSERT_EQ(cutCall.report.filesMeasured, 7u);
    ASSERT_NE(own.checksum, cutCall.checksum);

    uint32_t version = 0, checksum = 0;
    char stamp[kStampCapacity] = {0};
    int result = CheckRevision(refs.paths.versionFile.c_str(), refs.paths.file2.c_str(), refs.paths.file3.c_str(),
                               kFormula, &version, &checksum, stamp);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(checksum, own.checksum);
    DeleteFileW(cutWide.c_str());
}

}  // namespace
