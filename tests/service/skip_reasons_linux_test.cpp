// Skip reasons that only Linux puts in the way: a refusal of the system's own
// (a link to itself, which root meets too) carries its errno; a device is not
// a regular file; a /proc file reports no size, so it is empty.
#include <gtest/gtest.h>

#include <errno.h>
#include <unistd.h>

#include <string>

#include "revcheck.h"
#include "support/revision_check.h"
#include "support/test_paths.h"

namespace {

TEST(SkipReasonsLinux, SystemRefusalsDevicesAndProcFiles) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    const std::string loop = TestScratchDirectory("skip-reasons-linux") + "/loop";
    unlink(loop.c_str());
    ASSERT_EQ(symlink("loop", loop.c_str()), 0);
    const struct {
        std::string path;
        uint32_t reason;
        uint32_t systemError;
    } cases[] = {
        {loop, REVCHECK_SKIP_UNREADABLE, ELOOP},
        {"/dev/null", REVCHECK_SKIP_NOT_REGULAR, 0},
        {"/proc/self/maps", REVCHECK_SKIP_EMPTY, 0},
    };
    revcheck_formula* formula = nullptr;
    ASSERT_EQ(revcheck_compile("A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B", &formula, nullptr), 1);
    for (const auto& c : cases) {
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
                EXPECT_EQ(got->skipped[i], c.reason);
                EXPECT_EQ(got->skip_error[i], c.systemError);
            }
            EXPECT_EQ(got->skipped[1], uint32_t(REVCHECK_NOT_SKIPPED));
        }
    }
    unlink(loop.c_str());
    revcheck_free(formula);
}

}  // namespace
