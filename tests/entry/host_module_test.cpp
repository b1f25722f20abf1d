// The exported CheckRevision measures the executable file of the process
// that calls it: here the test program itself.
#include <gtest/gtest.h>

#include "support/own_executable.h"
#include "revcheck.h"
#include "revision_call.h"

namespace {

TEST(HostModule, ExportMeasuresTheCallingExecutable) {
    const ReferenceSet& refs = References();
    ASSERT_EQ(ReferencesWritten(), 1);
    const std::string self = OwnExecutablePath();
    ASSERT_FALSE(self.empty());
    const char* formula = "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B";

    RevisionCall internal = CallCheckRevision(self, refs.paths.versionFile, refs.paths.file2, refs.paths.file3, formula);
    ASSERT_EQ(internal.result, 1);
    ASSERT_EQ(internal.report.filesMeasured, 7u) << self;

    uint32_t version = 0, checksum = 0;
    char stamp[kStampCapacity] = {0};
    int result = CheckRevision(refs.paths.versionFile.c_str(), refs.paths.file2.c_str(), refs.paths.file3.c_str(),
                               formula, &version, &checksum, stamp);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(checksum, internal.checksum);
    EXPECT_EQ(version, kReferenceVersion);
    EXPECT_STREQ(stamp, kReferenceStamp);

    // The test program is not the stand-in host file, so its checksum differs.
    RevisionCall standIn = CallCheckRevision(refs.paths.host, refs.paths.versionFile, refs.paths.file2,
                                             refs.paths.file3, formula);
    EXPECT_NE(checksum, standIn.checksum);
}

}  // namespace
