// Hostile paths and files through the whole entry: missing, empty, shorter
// than a block, directories, over-long paths. A file that cannot be measured
// is skipped, so every call gives what the checksum model gives with that
// file left out (and a file under 1024 bytes contributes no block).
#include <gtest/gtest.h>

#include <stdio.h>
#include <string>
#include <vector>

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
