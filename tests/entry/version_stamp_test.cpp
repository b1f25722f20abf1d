// The version number and the stamp line of the version file, through the
// internal entry: they are delivered whatever becomes of the checksum.
#include <gtest/gtest.h>

#include <string>

#include "entry/version_stamp.h"
#include "revision_call.h"
#include "support/pe_fixture.h"

namespace {

// Writes a PE version file under name with the given product and file
// versions and root block length, 1500 bytes, last written at the given UTC
// time; returns its path.
std::string WriteVersionFile(const std::string& name, uint32_t productMS, uint32_t productLS,
                             uint32_t fileMS, uint32_t fileLS, uint32_t rootLength, int year, int month,
                             int day, int hour, int minute, int second) {
    PeFixture fixture;
    fixture.productVersionMS = productMS;
    fixture.productVersionLS = productLS;
    fixture.fileVersionMS = fileMS;
    fixture.fileVersionLS = fileLS;
    fixture.rootLength = rootLength;
    fixture.totalSize = 1500;
    std::string path = References().dir + "/" + name;
    EXPECT_EQ(WriteBytesToFile(path, MakePeFile(fixture)), 1) << path;
    EXPECT_EQ(SetLastWriteTimeUtc(path, year, month, day, hour, minute, second), 1) << path;
    return path;
}

RevisionCall CallWithVersionFile(const std::string& versionFile, const char* formula) {
    const ReferenceSet& refs = References();
    return CallCheckRevision(refs.paths.host, versionFile, refs.paths.file2, refs.paths.file3, formula);
}

TEST(VersionAndStamp, ReferenceFileWhateverTheFormula) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const std::string tooLong = "A=1 4 A=A^S" + std::string(260, ' ');
    const char* formulas[] = {
        nullptr,
        "",
        "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B",
        "A=5 B=6 C=7 4 A=A*S",  // the builder fails
        "3 A=A+S",               // the builder fails
        "4 A=A^D",               // refused: reaches beyond the file
        tooLong.c_str(),         // refused: longer than the step formula buffer
    };
    for (const char* formula : formulas) {
        RevisionCall call = CallWithVersionFile(References().paths.versionFile, formula);
        const char* shown = formula ? formula : "(null)";
        EXPECT_EQ(call.version, kReferenceVersion) << shown;
        EXPECT_EQ(call.stamp, kReferenceStamp) << shown;
    }
}

TEST(VersionAndStamp, MissingVersionFileGivesZeroAndEmptyLine) {
    RevisionCall call = CallWithVersionFile(MissingPath(), nullptr);
    EXPECT_EQ(call.version, 0u);
    EXPECT_EQ(call.stamp, "");
    // Also when the builder then fails.
    call = CallWithVersionFile(MissingPath(), "4 A=A*S");
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.version, 0u);
    EXPECT_EQ(call.stamp, "");
}

TEST(VersionAndStamp, RootBlockShorterThanFixedInformationGivesZero) {
    struct LengthCase {
        uint32_t rootLength;
        uint32_t version;
    };
    const LengthCase cases[] = {{51, 0}, {52, kReferenceVersion}, {0, 0}};
    for (const LengthCase& expected : cases) {
        std::string name = "root" + std::to_string(expected.rootLength) + ".dll";
        std::string path = WriteVersionFile(name, 0x00020000, 0x000B012C, 0x00090008, 0x00070006,
                                            expected.rootLength, 1999, 12, 31, 23, 59, 58);
        RevisionCall call = CallWithVersionFile(path, nullptr);
        EXPECT_EQ(call.version, expected.version) << "root block of " << expected.rootLength;
        // The stamp line does not depend on the version resource.
        EXPECT_EQ(call.stamp, name + " 12/31/99 23:59:58 1500");
    }
}

TEST(VersionAndStamp, FileWithoutVersionResourceGivesZeroButItsStamp) {
    const ReferenceSet& refs = References();
    RevisionCall call = CallWithVersionFile(refs.paths.file3, nullptr);
    EXPECT_EQ(call.version, 0u);
    EXPECT_EQ(call.stamp.substr(0, 10), "file3.bin ");
    EXPECT_EQ(call.stamp.substr(call.stamp.size() - 5), " 3000");
}

TEST(VersionAndStamp, EachComponentKeepsItsLowByte) {
    // 0x1234.0x5678.0x9ABC.0xDEF0; the file version differs on purpose.
    std::string path = WriteVersionFile("wide.dll", 0x12345678, 0x9ABCDEF0, 0x00010002, 0x00030004, 52,
                                        1999, 12, 31, 23, 59, 58);
    EXPECT_EQ(CallWithVersionFile(path, nullptr).version, 0x3478BCF0u);
}

TEST(VersionAndStamp, ProductVersionNotFileVersion) {
    RevisionCall call = CallWithVersionFile(References().paths.versionFile, nullptr);
    EXPECT_EQ(call.version, kReferenceVersion);
    EXPECT_NE(call.version, 0x09080706u);
}

TEST(VersionAndStamp, LongNameCutTo31AndYear2000WrittenAs00) {
    std::string path = WriteVersionFile("abcdefghijklmnopqrstuvwxyz0123456789.dll", 0x00020000, 0x000B012C,
                                        0x00090008, 0x00070006, 52, 2000, 2, 29, 0, 0, 0);
    RevisionCall call = CallWithVersionFile(path, nullptr);
    EXPECT_EQ(call.stamp, "abcdefghijklmnopqrstuvwxyz01234 02/29/00 00:00:00 1500");
    EXPECT_LT(call.stamp.size(), kStampCapacity);
}

TEST(VersionAndStamp, LineHoldsTheNameWithoutItsDirectory) {
    const ReferenceSet& refs = References();
    ASSERT_NE(refs.paths.versionFile.find('/'), std::string::npos);
    RevisionCall call = CallWithVersionFile(refs.paths.versionFile, nullptr);
    EXPECT_EQ(call.stamp, kReferenceStamp);
    EXPECT_EQ(call.stamp.find('/'), std::string("one.dll 12").size());
}

TEST(PackProductVersion, OneBytePerComponentMostSignificantFirst) {
    struct PackCase {
        uint32_t ms, ls, packed;
    };
    const PackCase cases[] = {
        {0x00020000, 0x000B012C, 0x02000B2C},
        {0x12345678, 0x9ABCDEF0, 0x3478BCF0},
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x01000000, 0x00000000, 0x00000000},  // 256.0.0.0: only the low byte of each counts
        {0x00010002, 0x00030004, 0x01020304},
    };
    for (const PackCase& expected : cases) {
        FixedVersionInfo info{};
        info.productVersionMS = expected.ms;
        info.productVersionLS = expected.ls;
        info.fileVersionMS = 0x09080706;
        info.length = 52;
        EXPECT_EQ(PackProductVersion(&info), expected.packed) << std::hex << expected.ms << "." << expected.ls;
    }
}

}  // namespace

// Last-write times past 2038-01-19 03:14:07 UTC (beyond a 32-bit time) and
// around the turn of 2099 to 2100, where the year of the century wraps: the
// version file keeps its version and its stamp, and a measured file written
// then is measured (the checksum of case one).
TEST(VersionAndStamp, TimesPast2038AndAround2100) {
    struct TimeCase {
        int year, month, day, hour, minute, second;
        const char* stamp;
    };
    const TimeCase cases[] = {
        {2038, 1, 19, 3, 14, 7, "late.dll 01/19/38 03:14:07 1500"},
        {2038, 1, 19, 3, 14, 8, "late.dll 01/19/38 03:14:08 1500"},
        {2040, 6, 30, 12, 0, 0, "late.dll 06/30/40 12:00:00 1500"},
        {2099, 12, 31, 23, 59, 59, "late.dll 12/31/99 23:59:59 1500"},
        {2100, 1, 1, 0, 0, 0, "late.dll 01/01/00 00:00:00 1500"},
        {2100, 3, 1, 0, 0, 1, "late.dll 03/01/00 00:00:01 1500"},  // 2100 has no 29 February
    };
    const ReferenceSet& refs = References();
    const std::string file2 = refs.dir + "/late-file2.bin";
    ASSERT_EQ(WriteBytesToFile(file2, std::vector<uint8_t>(1024, 0x01)), 1);
    for (const TimeCase& c : cases) {
        std::string path = WriteVersionFile("late.dll", 0x00020000, 0x000B012C, 0x00090008, 0x00070006, 52,
                                            c.year, c.month, c.day, c.hour, c.minute, c.second);
        ASSERT_EQ(SetLastWriteTimeUtc(file2, c.year, c.month, c.day, c.hour, c.minute, c.second), 1);
        RevisionCall call = CallCheckRevision(refs.paths.host, path, file2, refs.paths.file3,
                                              "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B");
        EXPECT_EQ(call.stamp, c.stamp) << c.year;
        EXPECT_EQ(call.version, kReferenceVersion) << c.year;
        EXPECT_EQ(call.result, 1) << c.year;
        EXPECT_EQ(call.report.filesMeasured, 7u) << c.year;
        EXPECT_EQ(call.checksum, 0x44202C3Eu) << c.year;
    }
}
