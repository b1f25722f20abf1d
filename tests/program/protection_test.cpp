// Code images are never writable and executable at once: after the build and
// after every run (aiming or not), every page of both images is read-execute.
#include <gtest/gtest.h>

#include "image_protection.h"
#include "program_fixture.h"
#include "support/test_compilation.h"

namespace {

TEST(ImageProtection, ImagesAreReadExecuteAfterBuildAndAfterRuns) {
    HashProgram* program = nullptr;
    ASSERT_EQ(BuildHashProgram(&testCompilation, &testRegistry, "4 B=B+S C=C^B", 1024, kBuildJit, &program), 1);
    ASSERT_GT(program->stepImageSize, 8192u);  // spans several pages
    EXPECT_EQ(PagesNotReadExecute(program->initImage, program->initImageSize), "");
    EXPECT_EQ(PagesNotReadExecute(program->stepImage, program->stepImageSize), "");

    LowVector<uint32_t> words(4096, 1);
    const uint32_t stepSettings[] = {1024, 1024, 7};  // aims, reuses, aims again
    for (uint32_t steps : stepSettings) {
        SCOPED_TRACE(steps);
        RunParams params = MakeParams(steps, 2, words.data());
        ASSERT_EQ(RunHashProgram(program, &params), 1);
        EXPECT_EQ(PagesNotReadExecute(program->initImage, program->initImageSize), "");
        EXPECT_EQ(PagesNotReadExecute(program->stepImage, program->stepImageSize), "");
    }
    FreeHashProgram(program);
}

}  // namespace
