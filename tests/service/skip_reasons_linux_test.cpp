// Skip reasons that only Linux puts in the way (support/linux_refusals.h): a
// refusal of the system's own (a link to itself, a name too long, which root
// meets too) carries its errno; a device is not a regular file; a /proc file
// reports no size, so it is empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "revcheck.h"
#include "support/linux_refusals.h"
#include "support/revision_check.h"
#include "support/test_paths.h"

namespace {

TEST(SkipReasonsLinux, SystemRefusalsDevicesAndProcFiles) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    const std::vector<LinuxRefusal> cases = MakeLinuxRefusals(TestScratchDirectory("skip-reasons-linux"));
    ASSERT_FALSE(cases.empty());
    revcheck_formula* formula = nullptr;
    ASSERT_EQ(revcheck_compile(kSampleFormula, &formula, nullptr), 1);
    for (const LinuxRefusal& c : cases) {
        SCOPED_TRACE(c.path);
        revcheck_result byPath, loaded;
        ASSERT_EQ(revcheck_measure(formula, c.path.c_str(), refs.file2.c_str(), c.path.c_str(), &byPath), 1);
        revcheck_files* set = nullptr;
        ASSERT_EQ(revcheck_files_load(c.path.c_str(), refs.file2.c_str(), c.path.c_str(), &set, nullptr), 1);
        ASSERT_EQ(revcheck_measure_files(formula, set, &loaded), 1);
        revcheck_files_free(set);
        for (const revcheck_result* got : {&byPath, &loaded}) {
            EXPECT_EQ(got->measured, 2u);
            for (uint32_t i : {0u, 2u}) {
                EXPECT_EQ(got->skipped[i], c.skip);
                EXPECT_EQ(got->skip_error[i], c.systemError);
            }
            EXPECT_EQ(got->skipped[1], uint32_t(REVCHECK_NOT_SKIPPED));
        }
    }
    revcheck_free(formula);
}

}  // namespace
