// Why a file was skipped, as each way of measuring reports it: revcheck_measure,
// a loaded set (which remembers the reasons of its load) and measure_many over
// it give the same reason for the same file; caller memory names its own.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "revcheck.h"
#include "support/pe_fixture.h"
#include "support/revision_check.h"
#include "support/test_paths.h"

namespace {

struct SkipCase {
    const char* name;
    std::string path;  // file2; "(null)" for a null path
    uint32_t reason;
};

// The reason and error of file2 (between two files that are measured) by
// revcheck_measure, by a loaded set and by measure_many over that set: all
// three agree, and only a skipped file2 leaves its bit clear.
void ExpectFile2Skipped(const revcheck_formula* formula, const SkipCase& c) {
    SCOPED_TRACE(c.name);
    const ReferencePaths& refs = References().paths;
    const char* file2 = c.path == "(null)" ? nullptr : c.path.c_str();
    revcheck_result byPath;
    memset(&byPath, 0x5A, sizeof byPath);
    ASSERT_EQ(revcheck_measure(formula, refs.host.c_str(), file2, refs.file3.c_str(), &byPath), 1);
    EXPECT_EQ(byPath.skipped[1], c.reason);
    EXPECT_EQ(byPath.skip_error[1], 0u);
    EXPECT_EQ(byPath.measured, c.reason == REVCHECK_NOT_SKIPPED ? 7u : 5u);
    for (uint32_t i : {0u, 2u}) EXPECT_EQ(byPath.skipped[i], uint32_t(REVCHECK_NOT_SKIPPED));
    for (uint32_t word : byPath.reserved) EXPECT_EQ(word, 0u);

    revcheck_files* set = nullptr;
    ASSERT_EQ(revcheck_files_load(refs.host.c_str(), file2, refs.file3.c_str(), &set, nullptr), 1);
    revcheck_result loaded;
    ASSERT_EQ(revcheck_measure_files(formula, set, &loaded), 1);
    revcheck_job job = {formula, set, {}};
    ASSERT_EQ(revcheck_measure_many(&job, 1, 1), 1);
    revcheck_files_free(set);
    for (const revcheck_result* got : {&loaded, &job.result}) {
        EXPECT_EQ(got->checksum, byPath.checksum);
        EXPECT_EQ(got->measured, byPath.measured);
        EXPECT_EQ(0, memcmp(got->skipped, byPath.skipped, sizeof byPath.skipped));
        EXPECT_EQ(0, memcmp(got->skip_error, byPath.skip_error, sizeof byPath.skip_error));
    }
}

TEST(SkipReasons, EachWayOfMeasuringGivesTheSameReason) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    const std::string dir = TestScratchDirectory("skip-reasons");
    ASSERT_TRUE(WriteBytesToFile(dir + "/empty.bin", {}));
    ASSERT_TRUE(WriteBytesToFile(dir + "/short.bin", std::vector<uint8_t>(1000, 7)));
    const SkipCase cases[] = {
        {"measured", refs.file2, REVCHECK_NOT_SKIPPED},
        // Under one block: opened and measured, though nothing runs.
        {"short", dir + "/short.bin", REVCHECK_NOT_SKIPPED},
        {"null path", "(null)", REVCHECK_SKIP_NO_PATH},
        {"missing", dir + "/missing.bin", REVCHECK_SKIP_MISSING},
        {"missing folder", dir + "/none/missing.bin", REVCHECK_SKIP_MISSING},
        {"empty", dir + "/empty.bin", REVCHECK_SKIP_EMPTY},
        {"directory", dir, REVCHECK_SKIP_NOT_REGULAR},
    };
    revcheck_formula* formula = nullptr;
    ASSERT_EQ(revcheck_compile(kSampleFormula, &formula, nullptr), 1);
    for (const SkipCase& c : cases) ExpectFile2Skipped(formula, c);
    revcheck_free(formula);
}

// Caller memory: null data is a null path, no bytes an empty file.
TEST(SkipReasons, SpansNameTheirOwnReason) {
    revcheck_formula* formula = nullptr;
    ASSERT_EQ(revcheck_compile(kSampleFormula, &formula, nullptr), 1);
    static const uint8_t bytes[2048] = {1};
    const revcheck_span spans[3] = {{nullptr, 2048}, {bytes, 0}, {bytes, sizeof bytes}};
    revcheck_result result;
    ASSERT_EQ(revcheck_measure_memory(formula, spans, &result), 1);
    EXPECT_EQ(result.measured, 4u);
    EXPECT_EQ(result.skipped[0], uint32_t(REVCHECK_SKIP_NO_PATH));
    EXPECT_EQ(result.skipped[1], uint32_t(REVCHECK_SKIP_EMPTY));
    EXPECT_EQ(result.skipped[2], uint32_t(REVCHECK_NOT_SKIPPED));
    revcheck_free(formula);
}

// A measurement refused for want of a formula opens no file: no reason for
// any.
TEST(SkipReasons, MeasurementWithoutFormulaSkipsNothing) {
    revcheck_result result;
    memset(&result, 0x5A, sizeof result);
    EXPECT_EQ(revcheck_measure(nullptr, nullptr, nullptr, nullptr, &result), 0);
    EXPECT_EQ(result.status, REVCHECK_BAD_ARGUMENT);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(result.skipped[i], uint32_t(REVCHECK_NOT_SKIPPED));
}

TEST(SkipReasons, NamesAreStable) {
    const char* names[] = {"", "no-path", "missing", "unreadable", "empty", "too-large", "not-a-regular-file"};
    for (int reason = 0; reason < 7; reason++) EXPECT_STREQ(revcheck_skip_name(reason), names[reason]);
    EXPECT_STREQ(revcheck_skip_name(7), "unknown");
    EXPECT_STREQ(revcheck_skip_name(-1), "unknown");
}

}  // namespace
