// The runner refuses a program whose images the 32-bit code and jumps cannot
// reach: an image above 4 GiB, or an init image more than 2 GiB from the
// step image (its tail jump's 32-bit displacement would not reach). The
// images here are moved by hand to such places; refused runs change nothing.
// The 32-bit builds reach every address, so these cases are 64-bit only.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/mman.h>

#include "program/stub_jump.h"
#include "program_fixture.h"
#include "run_cases.h"

namespace {

uint64_t AddressValue(const void* pointer) { return uint64_t(reinterpret_cast<uintptr_t>(pointer)); }

// A copy of size bytes of an image at `where`, or anywhere the kernel likes
// when where is 0; read-execute like the builder's images.
uint8_t* CopyImageTo(uint64_t where, const uint8_t* image, uint32_t size) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | (where != 0 ? MAP_FIXED_NOREPLACE : 0);
    void* at = mmap(reinterpret_cast<void*>(uintptr_t(where)), size, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (at == MAP_FAILED || (where != 0 && at != reinterpret_cast<void*>(uintptr_t(where)))) return nullptr;
    memcpy(at, image, size);
    mprotect(at, size, PROT_READ | PROT_EXEC);
    return static_cast<uint8_t*>(at);
}

// Where a moved image goes: anywhere (the kernel picks an address above
// 4 GiB in a 64-bit process), or 2 GiB and 64 MiB above the init image,
// still below 4 GiB since code pages lie in the first 2 GiB.
enum Placement { kAnywhere, kFarAboveTheInitImage };

// Runs the program with its init or step image replaced by a copy placed as
// asked, and checks that the run is refused and changes nothing.
void ExpectRefusedWithImageAt(Placement placement, bool moveInit, const char* what) {
    SCOPED_TRACE(what);
    HashProgram* program = MakeHandProgram(kAddXorThroughS, 256);
    ASSERT_NE(program, nullptr);
    uint64_t where = 0;
    if (placement == kFarAboveTheInitImage) {
        where = (AddressValue(program->initImage) + (uint64_t(1) << 31) + (uint64_t(1) << 26)) & ~uint64_t(0xFFFF);
    }
    uint8_t** image = moveInit ? &program->initImage : &program->stepImage;
    uint32_t size = moveInit ? program->initImageSize : program->stepImageSize + kStubJumpSize;
    uint8_t* original = *image;
    uint8_t* moved = CopyImageTo(where, original, size);
    if (moved == nullptr) {
        FreeHashProgram(program);
        GTEST_SKIP() << "the address is taken in this process";
    }
    if (placement == kAnywhere && AddressValue(moved) + size <= (uint64_t(1) << 32)) {
        munmap(moved, size);
        FreeHashProgram(program);
        GTEST_SKIP() << "the kernel placed the copy below 4 GiB";
    }
    *image = moved;
    LowVector<uint32_t> words = CountingWords();
    RunParams params = MakeParams(256, 2, words.data());
    RunParams before = params;
    std::vector<uint8_t> init = ImageBytes(program->initImage, program->initImageSize);
    std::vector<uint8_t> step = ImageBytes(program->stepImage, program->stepImageSize);
    EXPECT_EQ(RunHashProgram(program, &params), 0);
    EXPECT_EQ(memcmp(&params, &before, sizeof params), 0);
    EXPECT_EQ(program->cachedStepsPerBlock, 0xFFFFFFFFu);
    EXPECT_EQ(program->entry, nullptr);
    EXPECT_EQ(ImageBytes(program->initImage, program->initImageSize), init);
    EXPECT_EQ(ImageBytes(program->stepImage, program->stepImageSize), step);
    *image = original;
    munmap(moved, size);
    FreeHashProgram(program);
}

TEST(RunnerPlacement, ImagesOutOfReachOfThe32BitCodeAreRefused) {
    if (!kWideAddresses) GTEST_SKIP() << "the 32-bit builds reach every address";
    ExpectRefusedWithImageAt(kAnywhere, false, "the step image above 4 GiB");
    ExpectRefusedWithImageAt(kAnywhere, true, "the init image above 4 GiB");
    // Both below 4 GiB, but too far apart for the init image's jump.
    ExpectRefusedWithImageAt(kFarAboveTheInitImage, false, "the step image 2 GiB above the init image");
}

// The same program with its images where the builder puts them runs.
TEST(RunnerPlacement, ImagesWhereTheBuilderPutsThemRun) {
    HashProgram* program = MakeHandProgram(kAddXorThroughS, 256);
    ASSERT_NE(program, nullptr);
    ExpectCountingWordCases(program, kThroughS);
    FreeHashProgram(program);
}

}  // namespace
