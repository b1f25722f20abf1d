// The service API against CheckRevision: the same checksums, refusals and
// files measured on generated formulas and files; the status and position of
// each refusal; null arguments; and the version and stamp.
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry/entry.h"
#include "entry/service_formula.h"
#include "platform/faults.h"
#include "revcheck.h"
#include "service/struct_layout.h"
#include "support/formula_generator.h"
#include "support/own_executable.h"
#include "support/random_files.h"
#include "support/revision_check.h"
#include "support/test_paths.h"

namespace {

TEST(ServiceApi, AgreesWithCheckRevisionOnGeneratedFormulasAndFiles) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    TestRandom random = {0x5EC71CE};
    const std::vector<std::string> files = WriteRandomFilesAndReferences(&random, "service-random");
    GeneratorOptions options = {1, 1, 6};
    uint32_t measuredCount = 0, refusedCount = 0;
    for (uint32_t i = 0; i < 400; i++) {
        GeneratedFormula formula;
        options.memoryForms = int(i % 4 == 0);  // now and then D, T, indexes and stores
        GenerateFormula(&random, &options, &formula);
        const std::string& host = files[RandomBelow(&random, uint32_t(files.size()))];
        const std::string& file2 = files[RandomBelow(&random, uint32_t(files.size()))];
        const std::string& file3 = files[RandomBelow(&random, uint32_t(files.size()))];
        SCOPED_TRACE(std::string(formula.text) + " over " + host + ", " + file2 + ", " + file3);

        uint32_t version = 0, checksum = 0;
        char stamp[kStampCapacity];
        RevisionReport report = {};
        int expected = CheckRevisionWithHost(host.c_str(), refs.versionFile.c_str(), file2.c_str(),
                                             file3.c_str(), formula.text, &version, &checksum, stamp, &report);

        revcheck_formula* compiled = nullptr;
        revcheck_error error;
        int built = revcheck_compile(formula.text, &compiled, &error);
        if (!built) {
            EXPECT_EQ(expected, 0);
            EXPECT_EQ(compiled, nullptr);
            EXPECT_EQ(error.status, RevisionStatus(report.outcome));
            EXPECT_NE(error.message[0], 0) << "a refusal says why";
            refusedCount++;
            continue;
        }
        revcheck_result result;
        int measured = revcheck_measure(compiled, host.c_str(), file2.c_str(), file3.c_str(), &result);
        revcheck_free(compiled);
        EXPECT_EQ(measured, expected);
        EXPECT_EQ(result.status, RevisionStatus(report.outcome));
        EXPECT_EQ(result.checksum, checksum);
        EXPECT_EQ(result.measured, report.filesMeasured);
        if (measured) {
            EXPECT_EQ(result.a, report.a);
            EXPECT_EQ(result.b, report.b);
            EXPECT_EQ(result.c, report.c);
            measuredCount++;
        }
    }
    // The corpus holds both kinds in numbers.
    EXPECT_GT(measuredCount, 150u);
    EXPECT_GT(refusedCount, 20u);
}

// CheckRevision measures the calling process's executable: revcheck_measure
// given that file as the host gives the same checksum.
TEST(ServiceApi, OwnExecutableAsHostGivesCheckRevisionsChecksum) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    uint32_t version = 0, checksum = 0;
    char stamp[kStampCapacity];
    ASSERT_EQ(CheckRevision(refs.versionFile.c_str(), refs.file2.c_str(), refs.file3.c_str(), kSampleFormula,
                            &version, &checksum, stamp),
              1);
    revcheck_formula* formula = nullptr;
    ASSERT_EQ(revcheck_compile(kSampleFormula, &formula, nullptr), 1);
    revcheck_result result;
    ASSERT_EQ(revcheck_measure(formula, OwnExecutablePath().c_str(), refs.file2.c_str(), refs.file3.c_str(),
                               &result),
              1);
    EXPECT_EQ(result.measured, 7u);
    EXPECT_EQ(result.checksum, checksum);
    revcheck_free(formula);
}

TEST(ServiceApi, MeasuresTheSampleAndSkipsNullPaths) {
    revcheck_formula* formula = nullptr;
    ASSERT_EQ(CompileSampleOverReferences(&formula), 1);
    const ReferencePaths& refs = References().paths;
    revcheck_result result;
    ASSERT_EQ(revcheck_measure(formula, refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &result), 1);
    EXPECT_EQ(result.checksum, kSampleChecksum);
    EXPECT_EQ(result.c, result.checksum);
    EXPECT_EQ(result.measured, 7u);
    EXPECT_EQ(result.status, REVCHECK_OK);

    // A null path is skipped like a missing file: here only file2 runs.
    ASSERT_EQ(revcheck_measure(formula, nullptr, refs.file2.c_str(), nullptr, &result), 1);
    EXPECT_EQ(result.measured, 2u);
    uint32_t version, checksum;
    char stamp[kStampCapacity];
    const std::string missing = refs.file2 + ".missing";
    ASSERT_EQ(CheckRevisionWithHost(missing.c_str(), refs.versionFile.c_str(), refs.file2.c_str(),
                                    missing.c_str(), kSampleFormula, &version, &checksum, stamp, nullptr),
              1);
    EXPECT_EQ(result.checksum, checksum);
    revcheck_free(formula);
}

// Each refusal: its status, the character of the step formula to blame
// (counted in the step formula, after the seeds) and its message.
TEST(ServiceApi, EachRefusalHasItsStatusPositionAndMessage) {
    const std::string tooLong = "4 A=A^S" + std::string(300, ' ');
    struct Case {
        const char* formula;
        int status;
        int32_t position;
        const char* message;
    } cases[] = {
        {"4 A=A*S", REVCHECK_NOT_COMPILED, 5, "'*' at 5 is not an operator"},
        {"A=1 B=2 4 A=A*S", REVCHECK_NOT_COMPILED, 5, "'*' at 5 is not an operator"},
        {"4 A=A+X", REVCHECK_NOT_COMPILED, 6, "'X' at 6 is not a variable"},
        {"4 0=A", REVCHECK_NOT_COMPILED, 2, "the constant '0' at 2 cannot be assigned"},
        {"4 A=B C", REVCHECK_NOT_COMPILED, 6, "'C' at 6 is outside a statement"},
        {"4 A=0A", REVCHECK_NOT_COMPILED, 4, "the constant '0' at 4 takes no index or byte part"},
        {"4 A=A", REVCHECK_NOT_COMPILED, -1, "no statement"},
        {"ab", REVCHECK_NOT_COMPILED, -1, "at least 3 characters"},
        {"4 A=A^D", REVCHECK_UNCONFINED, 6, "'D' at 6 is a pointer"},
        {"4 A=SA", REVCHECK_UNCONFINED, -1, "reads through an index"},
        {"4 S=A", REVCHECK_UNCONFINED, -1, "writes to memory"},
        {tooLong.c_str(), REVCHECK_TOO_LONG, -1, "longer than 255 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        revcheck_formula* formula = reinterpret_cast<revcheck_formula*>(&formula);  // not null before the call
        revcheck_error error;
        memset(&error, 0x5A, sizeof error);
        EXPECT_EQ(revcheck_compile(c.formula, &formula, &error), 0);
        EXPECT_EQ(formula, nullptr);
        EXPECT_EQ(error.status, c.status);
        EXPECT_STREQ(revcheck_status_name(error.status), revcheck_status_name(c.status));
        EXPECT_EQ(error.position, c.position);
        EXPECT_NE(strstr(error.message, c.message), nullptr) << error.message;
        EXPECT_NE(memchr(error.message, 0, sizeof error.message), nullptr);
    }
}

TEST(ServiceApi, NullArgumentsAreRefusedNeverCrash) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    revcheck_error error;
    EXPECT_EQ(revcheck_compile(kSampleFormula, nullptr, &error), 0);
    EXPECT_EQ(error.status, REVCHECK_BAD_ARGUMENT);
    EXPECT_EQ(revcheck_compile(kSampleFormula, nullptr, nullptr), 0);

    revcheck_result result;
    memset(&result, 0x5A, sizeof result);
    EXPECT_EQ(revcheck_measure(nullptr, refs.host.c_str(), nullptr, nullptr, &result), 0);
    EXPECT_EQ(result.status, REVCHECK_BAD_ARGUMENT);
    EXPECT_EQ(result.checksum, 0u);
    EXPECT_EQ(result.measured, 0u);

    revcheck_formula* formula = nullptr;
    ASSERT_EQ(revcheck_compile(nullptr, &formula, nullptr), 1);  // seeds 0, the default step
    EXPECT_EQ(revcheck_measure(formula, refs.host.c_str(), nullptr, nullptr, nullptr), 0);
    revcheck_free(formula);
    revcheck_free(nullptr);

    uint32_t version = 1;
    char stamp[kStampCapacity];
    EXPECT_EQ(revcheck_version_stamp(nullptr, &version, stamp, sizeof stamp), 0);
    EXPECT_EQ(revcheck_version_stamp(refs.versionFile.c_str(), nullptr, stamp, sizeof stamp), 0);
    EXPECT_EQ(revcheck_version_stamp(refs.versionFile.c_str(), &version, nullptr, sizeof stamp), 0);
    EXPECT_EQ(revcheck_version_stamp(refs.versionFile.c_str(), &version, stamp, 0), 0);
}

// A second revcheck_free of a formula, or one of a pointer that is no
// formula, does nothing: the formula's page is not kept twice (so two later
// formulas cannot be handed the same page), and nothing is counted released.
TEST(ServiceApi, FreeingTwiceOrFreeingWhatIsNoFormulaDoesNothing) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    const char* const texts[2] = {kSampleFormula, "2 C=C+S"};
    revcheck_result alone[2];
    for (int i = 0; i < 2; i++) {
        revcheck_formula* formula = nullptr;
        ASSERT_EQ(revcheck_compile(texts[i], &formula, nullptr), 1);
        ASSERT_EQ(revcheck_measure(formula, refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &alone[i]), 1);
        revcheck_free(formula);
    }
    const int32_t pagesBefore = platformFaults.livePages;

    revcheck_formula* twice = nullptr;
    ASSERT_EQ(revcheck_compile(texts[0], &twice, nullptr), 1);
    revcheck_free(twice);
    revcheck_free(twice);
    EXPECT_EQ(platformFaults.livePages, pagesBefore);

    revcheck_formula* later[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; i++) ASSERT_EQ(revcheck_compile(texts[i], &later[i], nullptr), 1);
    EXPECT_NE(later[0], later[1]);
    for (int i = 0; i < 2; i++) {
        revcheck_result result;
        ASSERT_EQ(revcheck_measure(later[i], refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &result), 1);
        EXPECT_EQ(result.checksum, alone[i].checksum) << texts[i];
    }
    for (int i = 0; i < 2; i++) revcheck_free(later[i]);
    EXPECT_EQ(platformFaults.livePages, pagesBefore);

    // A block of a formula's size that holds other bytes is left as it is.
    std::vector<uint8_t> foreign(sizeof(revcheck_formula), 0xA5);
    revcheck_free(reinterpret_cast<revcheck_formula*>(foreign.data()));
    EXPECT_EQ(foreign, std::vector<uint8_t>(sizeof(revcheck_formula), 0xA5));
    EXPECT_EQ(platformFaults.livePages, pagesBefore);
}

TEST(ServiceApi, DefaultFormulaIsTheEmptyFormula) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    revcheck_formula* byNull = nullptr;
    revcheck_formula* byEmpty = nullptr;
    ASSERT_EQ(revcheck_compile(nullptr, &byNull, nullptr), 1);
    ASSERT_EQ(revcheck_compile("", &byEmpty, nullptr), 1);
    revcheck_result a, b;
    ASSERT_EQ(revcheck_measure(byNull, refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &a), 1);
    ASSERT_EQ(revcheck_measure(byEmpty, refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &b), 1);
    EXPECT_EQ(a.checksum, b.checksum);
    uint32_t version, checksum;
    char stamp[kStampCapacity];
    ASSERT_EQ(CheckRevisionWithHost(refs.host.c_str(), refs.versionFile.c_str(), refs.file2.c_str(),
                                    refs.file3.c_str(), "4 B=B+S C=C^B", &version, &checksum, stamp, nullptr),
              1);
    EXPECT_EQ(a.checksum, checksum);
    revcheck_free(byNull);
    revcheck_free(byEmpty);
}

TEST(ServiceApi, VersionStampIsCheckRevisionsCutToTheBuffer) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    uint32_t version = 0;
    char stamp[kStampCapacity];
    ASSERT_EQ(revcheck_version_stamp(refs.versionFile.c_str(), &version, stamp, sizeof stamp), 1);
    EXPECT_EQ(version, kReferenceVersion);
    EXPECT_STREQ(stamp, kReferenceStamp);

    char small[8];
    memset(small, 'x', sizeof small);
    ASSERT_EQ(revcheck_version_stamp(refs.versionFile.c_str(), &version, small, sizeof small), 1);
    EXPECT_STREQ(small, "one.dll");

    // No such file: version 0 and the empty stamp, still a success.
    const std::string missing = refs.versionFile + ".missing";
    ASSERT_EQ(revcheck_version_stamp(missing.c_str(), &version, stamp, sizeof stamp), 1);
    EXPECT_EQ(version, 0u);
    EXPECT_STREQ(stamp, "");
}

TEST(ServiceApi, StatusNamesAreStable) {
    const char* names[] = {"ok", "too-long", "not-compiled", "unconfined", "no-memory", "file-unreadable",
                           "bad-argument"};
    for (int status = 0; status < 7; status++) EXPECT_STREQ(revcheck_status_name(status), names[status]);
    EXPECT_STREQ(revcheck_status_name(7), "unknown");
    EXPECT_STREQ(revcheck_status_name(-1), "unknown");
}

// The public structs as C++ lays them out, against what the C compiler made
// of them (struct_layout_test.c pins those numbers on every build).
TEST(ServiceApi, StructsHaveTheLayoutOfTheCHeader) {
    const size_t inCpp[STRUCT_LAYOUT_COUNT] = {STRUCT_LAYOUT_ENTRIES};
    size_t inC[STRUCT_LAYOUT_COUNT];
    StructLayoutInC(inC);
    for (size_t i = 0; i < STRUCT_LAYOUT_COUNT; i++) EXPECT_EQ(inCpp[i], inC[i]) << "entry " << i;
    EXPECT_EQ(inC[0], 192u);
    EXPECT_EQ(inC[4], 64u);
}

}  // namespace
