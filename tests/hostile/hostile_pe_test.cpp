// Broken version files through the whole entry, on both builds (Windows asks
// its own version calls): truncated copies of the reference file and copies
// with wrapping lengths give the version number 0 or the true one, never
// anything else, and never change the checksum.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "support/pe_fixture.h"
#include "support/revision_check.h"
#include "support/test_paths.h"

namespace {

const char kFormula[] = "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B";

RevisionCall WithVersionFile(const std::string& path) {
    const ReferenceSet& ref = References();
    return CallCheckRevision(ref.paths.host, path, ref.paths.file2, ref.paths.file3, kFormula);
}

}  // namespace

TEST(HostilePeEntry, TruncatedVersionFiles) {
    std::string dir = TestScratchDirectory("truncated-pe");
    PeFixture fixture = ReferencePeFixture();
    std::vector<uint8_t> whole = MakePeFile(fixture);
    PeFixtureLayout layout = DescribePeFixture(fixture);
    uint32_t fixedEnd = layout.versionStart + 40 + 52;
    (void)fixedEnd;
    for (size_t length = 0; length <= whole.size(); length += (length + 40 < whole.size() ? 29 : 1)) {
        std::string path = dir + "/cut-" + std::to_string(length) + ".dll";
        ASSERT_TRUE(WriteBytesToFile(path, std::vector<uint8_t>(whole.begin(), whole.begin() + length)));
        RevisionCall call = WithVersionFile(path);
        EXPECT_EQ(call.result, 1) << length;
        EXPECT_EQ(call.checksum, 0x44202C3Eu) << length;
        EXPECT_TRUE(call.version == 0 || call.version == kReferenceVersion) << "cut at " << length;
#if !defined(_WIN32)
        // The Linux reader checks every offset against the file. Windows'
        // version calls read the file through a mapping whose last page is
        // zero-filled, and may report a version whose last bytes are gone.
        if (length < fixedEnd) {
            EXPECT_EQ(call.version, 0u) << "cut at " << length;
        }
#endif
        if (length == whole.size()) {
            EXPECT_EQ(call.version, kReferenceVersion);
        }
    }
}

TEST(HostilePeEntry, WrappingLengths) {
    std::string dir = TestScratchDirectory("wrapping-pe");
    PeFixture fixture = ReferencePeFixture();
    std::vector<uint8_t> whole = MakePeFile(fixture);
    PeFixtureLayout layout = DescribePeFixture(fixture);
    // Every 4-byte field from the PE header to the end of the fixed
    // information, replaced by a value that wraps any offset it is added to.
    uint32_t end = layout.versionStart + 40 + 52;
    uint32_t n = 0;
    for (uint32_t at = layout.peHeader; at + 4 <= end; at += 4) {
#if defined(_WIN32)
        // The resource data entry's offset to the data (the entry's first
        // word, 16 bytes before the data): Wine's GetFileVersionInfoA reads
        // through it unchecked and takes the process down with any high
        // value. Left out here until the Win32 layer guards against it; the
        // Linux reader is tested on it in hostile_pe_linux_test.
        if (at == layout.versionStart - 16) continue;
#endif
        for (uint32_t value : {0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000000u}) {
            std::vector<uint8_t> patched = whole;
            memcpy(&patched[at], &value, 4);
            std::string path = dir + "/patched-" + std::to_string(n++) + ".dll";
            ASSERT_TRUE(WriteBytesToFile(path, patched));
            RevisionCall call = WithVersionFile(path);
            EXPECT_EQ(call.result, 1) << at;
            EXPECT_EQ(call.checksum, 0x44202C3Eu) << at;
        }
    }
    // The root block's declared length: 51 gives 0, a wrapping one no crash.
    for (uint32_t rootLength : {0u, 51u, 0xFFFFu}) {
        PeFixture f = ReferencePeFixture();
        f.rootLength = rootLength;
        std::string path = dir + "/root-" + std::to_string(rootLength) + ".dll";
        ASSERT_TRUE(WriteBytesToFile(path, MakePeFile(f)));
        RevisionCall call = WithVersionFile(path);
        EXPECT_EQ(call.checksum, 0x44202C3Eu);
        if (rootLength < 52) {
            EXPECT_EQ(call.version, 0u) << rootLength;
        }
    }
}
