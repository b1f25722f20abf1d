// revcheck_measure_memory over memory placed where only Linux lets a test
// place it: spans that end against a page that cannot be read (a read past
// the span faults), below and above 4 GiB, and spans of 4 GiB - 1 and 4 GiB.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/engine_choice.h"
#include "revcheck.h"
#include "support/formula_generator.h"
#include "support/low_memory.h"
#include "support/test_paths.h"

namespace {

constexpr uint64_t k4GiB = uint64_t(1) << 32;
constexpr size_t kPage = 4096;

// Pages of which the last cannot be read, placed below 4 GiB (the generated
// code reads spans there in place) or above (in the 64-bit builds the code
// reads them through a copy). Null when there is no such room.
struct GuardedPages {
    uint8_t* pages;
    size_t size;  // the readable pages and the guard page
};

GuardedPages MapGuarded(size_t readable, int high) {
    size_t size = (readable + kPage - 1) / kPage * kPage + kPage;
    void* at;
    if (high) {
        // A hint far above 4 GiB; the kernel takes it or gives another high address.
        at = mmap(reinterpret_cast<void*>(uintptr_t(uint64_t(1) << 36)), size, PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) return GuardedPages{nullptr, 0};
        if (reinterpret_cast<uintptr_t>(at) < k4GiB) {
            munmap(at, size);
            return GuardedPages{nullptr, 0};
        }
    } else {
        at = AllocateLowMemory(size);
        if (at == nullptr) return GuardedPages{nullptr, 0};
    }
    uint8_t* pages = static_cast<uint8_t*>(at);
    if (mprotect(pages + size - kPage, kPage, PROT_NONE) != 0) {
        munmap(pages, size);
        return GuardedPages{nullptr, 0};
    }
    return GuardedPages{pages, size};
}

std::string WriteBytes(const std::string& path, const uint8_t* bytes, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return path;
    if (size != 0) {
        EXPECT_EQ(fwrite(bytes, 1, size, file), size);
    }
    fclose(file);
    return path;
}

// Each size as the last bytes before the guard page, low and high, with
// four- two- and one-byte reads: revcheck_measure's result over a file of
// the same bytes, and nothing read past the span.
TEST(LoadedMemoryLinux, SpansEndingAtAnUnreadablePageAgreeWithFiles) {
    const std::string dir = TestScratchDirectory("guarded-spans");
    const char* const formulas[] = {"A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B", "2 C=C+S B=B^C", "1 A=A+S B=B^A"};
    const size_t sizes[] = {0, 1, 1023, 1024, 1025, 4096, 5000, 70000};
    TestRandom random = {0x6A4D};
    int placements = sizeof(void*) == 8 ? 2 : 1;  // the 32-bit build has no memory above 4 GiB
    for (const char* text : formulas) {
        revcheck_formula* formula = nullptr;
        ASSERT_EQ(revcheck_compile(text, &formula, nullptr), 1) << text;
        for (size_t size : sizes) {
            for (int high = 0; high < placements; high++) {
                SCOPED_TRACE(std::string(text) + ", " + std::to_string(size) + " bytes " + (high ? "high" : "low"));
                GuardedPages guarded = MapGuarded(size, high);
                ASSERT_NE(guarded.pages, nullptr);
                uint8_t* span = guarded.pages + guarded.size - kPage - size;
                for (size_t i = 0; i < size; i++) span[i] = uint8_t(NextRandom(&random));
                const std::string path = WriteBytes(dir + "/span.bin", span, size);

                revcheck_result expected, got;
                ASSERT_EQ(revcheck_measure(formula, path.c_str(), path.c_str(), nullptr, &expected), 1);
                const revcheck_span spans[3] = {{span, size}, {span, size}, {nullptr, 0}};
                ASSERT_EQ(revcheck_measure_memory(formula, spans, &got), 1);
                EXPECT_EQ(got.checksum, expected.checksum);
                EXPECT_EQ(got.a, expected.a);
                EXPECT_EQ(got.b, expected.b);
                EXPECT_EQ(got.measured, expected.measured);
                munmap(guarded.pages, guarded.size);
            }
        }
        revcheck_free(formula);
    }
}

// A span of 4 GiB - 1 runs its 4194303 blocks, as a file of that size does;
// one of 4 GiB is skipped, as such a file is. The memory is reserved, never
// read: the step reads nothing through S, so what counts is that every
// block runs (A counts its steps down: the constant 1 is all ones).
TEST(LoadedMemoryLinux, SpansOf4GiBLessOneRunAndOf4GiBAreSkipped) {
    if (sizeof(void*) != 8) GTEST_SKIP() << "no span of 4 GiB in a 32-bit process";
    // A billion steps twice: a second for the generated code, minutes for
    // the portable engine under an emulator.
    if (ChosenEngine() != kEngineJit) GTEST_SKIP() << "the portable engine would take minutes here";
    void* reserved = mmap(nullptr, size_t(k4GiB), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    revcheck_formula* formula = nullptr;
    ASSERT_EQ(revcheck_compile("4 A=A+1", &formula, nullptr), 1);
    const std::string path = TestScratchDirectory("large-span") + "/sparse.bin";
    for (uint64_t size : {k4GiB - 1, k4GiB}) {
        SCOPED_TRACE(size);
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
        close(fd);
        revcheck_result expected, got;
        ASSERT_EQ(revcheck_measure(formula, nullptr, path.c_str(), nullptr, &expected), 1);
        const revcheck_span spans[3] = {{nullptr, 0}, {reserved, size_t(size)}, {nullptr, 0}};
        ASSERT_EQ(revcheck_measure_memory(formula, spans, &got), 1);
        EXPECT_EQ(got.measured, expected.measured);
        EXPECT_EQ(got.a, expected.a);
        EXPECT_EQ(got.checksum, expected.checksum);
        EXPECT_EQ(got.measured, size < k4GiB ? 2u : 0u);
        const uint32_t reason = size < k4GiB ? REVCHECK_NOT_SKIPPED : REVCHECK_SKIP_TOO_LARGE;
        EXPECT_EQ(got.skipped[1], reason);
        EXPECT_EQ(expected.skipped[1], reason);
        if (size < k4GiB) {
            EXPECT_EQ(got.a, 0u - 4194303u * 256);
        }
    }
    unlink(path.c_str());
    revcheck_free(formula);
    munmap(reserved, size_t(k4GiB));
}

}  // namespace
