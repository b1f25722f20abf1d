// Hostile paths and files through the whole entry: missing, empty, shorter
// than a block, directories, over-long paths. A file that cannot be measured
// is skipped, so every call gives what the checksum model gives with that
// file left out (and a file under 1024 bytes contributes no block).
#include <gtest/gtest.h>

#include <stdio.h>
#include <string>
#include <vector>

#include "support/pe_fixture.h"
#include "support/revision_check.h"
#include "support/test_paths.h"

namespace {

const char kFormula[] = "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B";

// Which argument a hostile path takes the place of.
enum Slot { kHost, kFile2, kFile3 };

void CheckWithPathIn(Slot slot, const std::string& path, const char* what, const char* formula = kFormula) {
    const ReferenceSet& ref = References();
    std::string host = slot == kHost ? path : ref.paths.host;
    std::string file2 = slot == kFile2 ? path : ref.paths.file2;
    std::string file3 = slot == kFile3 ? path : ref.paths.file3;
    RevisionCall call = CallCheckRevision(host, ref.paths.versionFile, file2, file3, formula);
    ModelResult model;
    ModelCheckRevision(formula, ModelFileFromPath(host), ModelFileFromPath(file2), ModelFileFromPath(file3), &model);
    EXPECT_EQ(CompareWithModel(call, model), "") << what << " as argument " << slot;
    EXPECT_EQ(call.version, kReferenceVersion) << what;
    EXPECT_EQ(call.stamp, kReferenceStamp) << what;
}

void CheckInEverySlot(const std::string& path, const char* what) {
    for (Slot slot : {kHost, kFile2, kFile3}) CheckWithPathIn(slot, path, what);
}

std::string WriteFileOfSize(const std::string& dir, uint32_t size, uint8_t fill) {
    std::string path = dir + "/size-" + std::to_string(size);
    FILE* f = fopen(path.c_str(), "wb");
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; i++) bytes[i] = uint8_t(fill + i * 7);
    if (f) {
        if (size) fwrite(bytes.data(), 1, size, f);
        fclose(f);
    }
    return path;
}

}  // namespace

TEST(HostilePaths, MissingEmptyAndDirectories) {
    const ReferenceSet& ref = References();
    CheckInEverySlot(ref.dir + "/missing", "a missing file");
    CheckInEverySlot(ref.dir + "/missing/deeper", "a path under a missing directory");
    CheckInEverySlot("", "the empty path");
    CheckInEverySlot(WriteFileOfSize(ref.dir, 0, 0), "an empty file");
    CheckInEverySlot(ref.dir, "a directory");
    CheckInEverySlot(ref.dir + "/", "a directory with a trailing separator");
    CheckInEverySlot(".", "the current directory");
}

TEST(HostilePaths, FilesShorterThanABlockContributeNothing) {
    std::string dir = TestScratchDirectory("short-files");
    for (uint32_t size = 1; size <= 1023; size++) {
        std::string path = WriteFileOfSize(dir, size, uint8_t(size));
        CheckWithPathIn(Slot(size % 3), path, "a file of 1 to 1023 bytes");
        if (size % 97 == 0) CheckWithPathIn(kFile2, path, "a short file with one-byte reads", "C=5 1 C=C+S");
    }
    for (uint32_t size : {1024u, 1025u, 2047u, 2048u, 4096u + 3u}) {
        CheckInEverySlot(WriteFileOfSize(dir, size, 3), "a file of whole blocks and a remainder");
    }
}

TEST(HostilePaths, OverLongPaths) {
    const ReferenceSet& ref = References();
    std::vector<size_t> lengths = {259, 260, 261, 300, 1000, 4095, 4096, 5000};
#if !defined(_WIN32)
    // Wine's GetFileVersionInfoSizeA reads address 0x400 and takes the
    // process down with a version-file path of 40000 characters; left out on
    // Windows until the Win32 layer refuses such paths before calling it.
    lengths.push_back(40000);
#endif
    for (size_t length : lengths) {
        std::string path = ref.dir + "/";
        while (path.size() < length) path += "a";
        CheckInEverySlot(path, "an over-long path");
        std::string nested = ref.dir;
        while (nested.size() < length) nested += "/b";
        CheckInEverySlot(nested, "an over-long nested path");
        // As the version file: no version, no stamp line, the checksum as ever.
        RevisionCall call = CallCheckRevision(ref.paths.host, path, ref.paths.file2, ref.paths.file3, kFormula);
        EXPECT_EQ(call.result, 1);
        EXPECT_EQ(call.version, 0u);
        EXPECT_EQ(call.stamp, "");
        EXPECT_EQ(call.checksum, 0x44202C3Eu);
    }
}

TEST(HostilePaths, VersionFileThatIsNoPeFile) {
    const ReferenceSet& ref = References();
    for (const std::string& path : {ref.paths.host, ref.paths.file2, ref.dir + "/missing", std::string()}) {
        RevisionCall call = CallCheckRevision(ref.paths.host, path, ref.paths.file2, ref.paths.file3, kFormula);
        EXPECT_EQ(call.result, 1) << path;
        EXPECT_EQ(call.version, 0u) << path;
        EXPECT_EQ(call.checksum, 0x44202C3Eu) << path;
    }
    RevisionCall dir = CallCheckRevision(ref.paths.host, ref.dir, ref.paths.file2, ref.paths.file3, kFormula);
    EXPECT_EQ(dir.version, 0u);
    EXPECT_EQ(dir.checksum, 0x44202C3Eu);
}

namespace {

// What "C=7 n C=C+S" gives over a file of zeros and marks, the other two files
// skipped: C's low 8 n bits take 7 plus the sum of the n-byte words in the
// blocks read (blockCount blocks of 256 n bytes), modulo 2^(8 n).
uint32_t SumOfMarks(const std::vector<WordMark>& marks, uint64_t size, uint32_t width) {
    uint64_t bytesRead = (size >> 10) * 256 * width;
    uint64_t mask = (uint64_t(1) << (8 * width)) - 1;
    uint64_t sum = 7;
    for (const WordMark& mark : marks) {
        if (mark.offset + 4 > bytesRead) continue;
        for (uint32_t at = 0; at < 4; at += width) sum += (mark.value >> (8 * at)) & mask;
    }
    return uint32_t(sum & mask);
}

// Files of 2 to 4 GiB are measured in every build, the 32-bit ones too, in
// pieces: marks at the ends of the first piece, in the middle, in the last
// whole block and just after it show that every piece is read where it lies
// and nothing after the last whole block is.
TEST(HostilePaths, SparseFilesOf2To4GiBAreMeasured) {
    const uint64_t kGiB = uint64_t(1) << 30;
    const char* formulas[] = {"C=7 4 C=C+S", "C=7 2 C=C+S", "C=7 1 C=C+S"};
    struct LargeCase {
        uint64_t size;
        uint32_t firstWidth, lastWidth;  // the formulas run over it, by width
    };
    // (Reading gigabytes of zeros costs about a second each: the narrow reads
    // keep the test short; pieces of four-byte reads have tests of their own.)
    const LargeCase cases[] = {{2 * kGiB + 3000, 1, 2}, {4 * kGiB - 24, 1, 1}};
    std::string path = TestScratchDirectory("large-measured") + "/sparse.bin";
    const std::string missing = References().dir + "/missing";
    for (const LargeCase& c : cases) {
        uint64_t lastWhole = (c.size >> 10) << 10;
        std::vector<WordMark> marks = {
            {0, 0x01020304}, {(1 << 20) - 4, 0x11121314}, {1 << 20, 0x21222324}, {c.size / 16 * 4, 0x31323334},
            {c.size / 2 / 4 * 4, 0x41424344}, {lastWhole - 4, 0x51525354}, {lastWhole, 0x61626364},
        };
        if (!WriteSparseFile(path, c.size, marks)) GTEST_SKIP() << "this file system holds no file of 4 GiB";
        for (uint32_t width = c.firstWidth; width <= c.lastWidth; width *= 2) {
            const char* formula = formulas[width == 4 ? 0 : width == 2 ? 1 : 2];
            RevisionCall call = CallCheckRevision(missing, missing, path, missing, formula);
            EXPECT_EQ(call.result, 1) << c.size << " " << formula;
            EXPECT_EQ(call.report.filesMeasured, 2u) << c.size << " " << formula;
            EXPECT_EQ(call.checksum, SumOfMarks(marks, c.size, width)) << c.size << " " << formula;
        }
    }
    remove(path.c_str());
}

}  // namespace
