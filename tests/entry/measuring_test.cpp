// The checksum of the host module file, file2 and file3, through the internal
// entry with the reference files: the host module file holds the words
// 0..511, file2 1024 bytes of 0x01, file3 3000 bytes of 0xFF.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "revision_call.h"
#include "support/pe_fixture.h"

namespace {

std::string WithF(const std::string& seeds) { return seeds + kFormulaF; }

struct MeasureCase {
    const char* name;
    std::string formula;
    int hostExists, file2Exists, versionExists;
    int result;
    uint32_t checksum;
    uint32_t filesMeasured;
};

TEST(Measuring, ReferenceTable) {
    const ReferenceSet& refs = References();
    ASSERT_EQ(ReferencesWritten(), 1);
    const MeasureCase cases[] = {
        {"seeds 1 2 3 and F", WithF("A=1 B=2 C=3 "), 1, 1, 1, 1, 0x44202C3E, 7},
        {"F alone", kFormulaF, 1, 1, 1, 1, 0x34604CB0, 7},
        {"file2 missing", WithF("A=1 B=2 C=3 "), 1, 0, 1, 1, 0xDEECAEB2, 5},
        {"host module file missing", WithF("A=1 B=2 C=3 "), 0, 1, 1, 1, 0x7572285A, 6},
        {"version file missing", WithF("A=1 B=2 C=3 "), 1, 1, 0, 1, 0x44202C3E, 7},
        {"rejected by the compiler", "A=5 B=6 C=7 4 A=A*S", 1, 1, 1, 0, 0, 0},
        {"two-byte reads", "2 C=C+S", 1, 1, 1, 1, 0x00007E80, 7},
    };
    for (const MeasureCase& expected : cases) {
        // An empty file2, no file at all and the default step formula have
        // tests of their own below.
        std::string host = expected.hostExists ? refs.paths.host : MissingPath();
        std::string file2 = expected.file2Exists ? refs.paths.file2 : MissingPath();
        std::string version = expected.versionExists ? refs.paths.versionFile : MissingPath();
        RevisionCall call = CallCheckRevision(host, version, file2, refs.paths.file3, expected.formula.c_str());
        EXPECT_EQ(call.result, expected.result) << expected.name;
        EXPECT_EQ(call.checksum, expected.checksum) << expected.name << std::hex << " got 0x" << call.checksum;
        EXPECT_EQ(call.version, expected.versionExists ? kReferenceVersion : 0u) << expected.name;
        EXPECT_EQ(call.stamp, expected.versionExists ? kReferenceStamp : "") << expected.name;
        EXPECT_EQ(call.report.filesMeasured, expected.filesMeasured) << expected.name;
        if (expected.result == 1) {
            EXPECT_EQ(call.report.c, expected.checksum) << expected.name;
        }
    }
}

TEST(Measuring, NoFileAtAllLeavesTheSeedOfC) {
    RevisionCall call =
        CallCheckRevision(MissingPath(), MissingPath(), MissingPath(), MissingPath(), WithF("A=1 B=2 C=3 ").c_str());
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.version, 0u);
    EXPECT_EQ(call.stamp, "");
    EXPECT_EQ(call.checksum, 3u);
    EXPECT_EQ(call.report.a, 1u);
    EXPECT_EQ(call.report.b, 2u);
    EXPECT_EQ(call.report.filesMeasured, 0u);
    EXPECT_EQ(call.report.outcome, kRevisionMeasured);
}

// An empty file can't be mapped.
TEST(Measuring, EmptyFile2IsSkipped) {
    const ReferenceSet& refs = References();
    std::string empty = refs.dir + "/empty.bin";
    ASSERT_EQ(WriteBytesToFile(empty, {}), 1);
    RevisionCall call =
        CallCheckRevision(refs.paths.host, refs.paths.versionFile, empty, refs.paths.file3, WithF("C=9 ").c_str());
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.checksum, 0x27364088u);
    EXPECT_EQ(call.report.filesMeasured, 5u);
}

TEST(Measuring, ValuesAfterHostModuleFileAndAfterAllThree) {
    const ReferenceSet& refs = References();
    const std::string formula = WithF("A=1 B=2 C=3 ");
    RevisionCall hostOnly =
        CallCheckRevision(refs.paths.host, refs.paths.versionFile, MissingPath(), MissingPath(), formula.c_str());
    EXPECT_EQ(hostOnly.result, 1);
    EXPECT_EQ(hostOnly.report.a, 0xBE97BDC3u);
    EXPECT_EQ(hostOnly.report.b, 0x79DB2CB8u);
    EXPECT_EQ(hostOnly.report.c, 0x01F1D492u);
    EXPECT_EQ(hostOnly.checksum, 0x01F1D492u);

    RevisionCall all = CallCheckRevision(refs.paths.host, refs.paths.versionFile, refs.paths.file2,
                                         refs.paths.file3, formula.c_str());
    EXPECT_EQ(all.report.a, 0xAC277C24u);
    EXPECT_EQ(all.report.b, 0x79BE524Bu);
    EXPECT_EQ(all.report.c, 0x44202C3Eu);
    EXPECT_EQ(all.report.outcome, kRevisionMeasured);
}

// The default step formula "4 B=B+S C=C^B" worked out word by word over the
// whole 1024-byte blocks of each file.
uint32_t DefaultFormulaChecksum(const std::vector<std::vector<uint8_t>>& files) {
    uint32_t b = 0, c = 0;
    for (const std::vector<uint8_t>& bytes : files) {
        size_t words = (bytes.size() / 1024) * 256;
        for (size_t i = 0; i < words; i++) {
            uint32_t word = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                            uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
            b += word;
            c ^= b;
        }
    }
    return c;
}

TEST(Measuring, NullOrEmptyFormulaRunsTheDefaultStepFormula) {
    const ReferenceSet& refs = References();
    uint32_t expected = DefaultFormulaChecksum({refs.host.bytes, refs.file2.bytes, refs.file3.bytes});
    ASSERT_NE(expected, 0u);
    const char* formulas[] = {nullptr, "", "4 B=B+S C=C^B", "A=0 C=0"};
    for (const char* formula : formulas) {
        RevisionCall call = CallCheckRevision(refs.paths.host, refs.paths.versionFile, refs.paths.file2,
                                              refs.paths.file3, formula);
        const char* shown = formula ? formula : "(null)";
        EXPECT_EQ(call.result, 1) << shown;
        EXPECT_EQ(call.checksum, expected) << shown;
        EXPECT_EQ(call.version, kReferenceVersion) << shown;
        EXPECT_EQ(call.stamp, kReferenceStamp) << shown;
    }
}

TEST(Measuring, FileWithoutAWholeBlockContributesNothing) {
    // 1 to 1023 bytes: mapped, but there is no whole block to run, so A, B
    // and C pass on as if the file were missing (the checksum of a missing file2).
    const ReferenceSet& refs = References();
    const std::string formula = WithF("A=1 B=2 C=3 ");
    for (uint32_t size : {1u, 1023u}) {
        std::string shortFile = refs.dir + "/short" + std::to_string(size) + ".bin";
        ASSERT_EQ(WriteBytesToFile(shortFile, std::vector<uint8_t>(size, 0x5A)), 1);
        RevisionCall call = CallCheckRevision(refs.paths.host, refs.paths.versionFile, shortFile,
                                              refs.paths.file3, formula.c_str());
        EXPECT_EQ(call.result, 1) << size;
        EXPECT_EQ(call.checksum, 0xDEECAEB2u) << size;
        EXPECT_EQ(call.report.filesMeasured, 7u) << size;
    }
}

TEST(Measuring, BytesAfterTheLastWholeBlockAreNotRead) {
    // file3 with different bytes after its two whole blocks measures the same.
    const ReferenceSet& refs = References();
    std::vector<uint8_t> bytes(3000, 0xFF);
    for (size_t i = 2048; i < bytes.size(); i++) bytes[i] = uint8_t(i);
    std::string tail = refs.dir + "/tail.bin";
    ASSERT_EQ(WriteBytesToFile(tail, bytes), 1);
    RevisionCall call = CallCheckRevision(refs.paths.host, refs.paths.versionFile, refs.paths.file2, tail,
                                          WithF("A=1 B=2 C=3 ").c_str());
    EXPECT_EQ(call.checksum, 0x44202C3Eu);
}

TEST(Measuring, ReportOnARefusalHoldsTheSeeds) {
    const ReferenceSet& refs = References();
    RevisionCall call = CallCheckRevision(refs.paths.host, refs.paths.versionFile, refs.paths.file2,
                                          refs.paths.file3, "A=5 B=6 C=7 4 A=A*S");
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.checksum, 0u);
    EXPECT_EQ(call.report.a, 5u);
    EXPECT_EQ(call.report.b, 6u);
    EXPECT_EQ(call.report.c, 7u);
    EXPECT_EQ(call.report.filesMeasured, 0u);
    EXPECT_EQ(call.report.outcome, kRevisionNotCompiled);
}

}  // namespace

namespace {

// Files longer than one piece are measured piece by piece: the checksum is
// the model's over the whole file, for four-, two- and one-byte reads (blocks
// of 1024, 512 and 256 bytes, so pieces of different block counts), for a
// formula that reads nothing, and with the file ending inside a block. Four-
// and two-byte reads cover enough of this file (9 and 4.5 MiB) to be read
// ahead by a thread; one-byte reads (2.25 MiB) are not.
TEST(Measuring, FilesOfSeveralPiecesGiveTheModelsChecksum) {
    const ReferenceSet& refs = References();
    std::vector<uint8_t> bytes(9 * (1u << 20) + 1500);
    uint32_t state = 0x12345678;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 24);
    }
    std::string path = refs.dir + "/pieces.bin";
    ASSERT_EQ(WriteBytesToFile(path, bytes), 1);
    ModelFile large = {1, bytes};
    const char* formulas[] = {"A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B", "C=5 2 C=C+S A=A^C", "1 A=A+S C=C^A",
                              "A=1 C=C+A"};
    for (const char* formula : formulas) {
        RevisionCall call = CallCheckRevision(refs.paths.host, refs.paths.versionFile, path, refs.paths.file3, formula);
        ModelResult model;
        ModelCheckRevision(formula, refs.host, large, refs.file3, &model);
        EXPECT_EQ(CompareWithModel(call, model), "") << formula;
        EXPECT_EQ(call.report.filesMeasured, 7u) << formula;
    }
}

}  // namespace
