// Many threads at once: some measure with one shared formula while others
// compile, measure with and free formulas of their own; every result is the
// result of the same call made alone.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/faults.h"
#include "revcheck.h"
#include "support/reference_files.h"
#include "support/test_paths.h"

namespace {

const char* const kFormulas[] = {
    "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B",
    "2 C=C+S",
    "A=7 4 B=B+S C=C^B A=A-C",
    "C=5 1 A=A+S2 C=C^A",
    "4 A=A^S B=B+S C=C-A",
    "B=9 2 A=S+B C=C^A B=B-1",
    "4 C=C+S A=A^C",
    "1 C3=C3+S B=B^C",
};
constexpr uint32_t kFormulaCount = sizeof kFormulas / sizeof kFormulas[0];

struct Expected {
    uint32_t checksum, a, b;
};

Expected MeasureAlone(const char* text, const ReferencePaths& refs) {
    revcheck_formula* formula = nullptr;
    EXPECT_EQ(revcheck_compile(text, &formula, nullptr), 1) << text;
    revcheck_result result = {};
    EXPECT_EQ(revcheck_measure(formula, refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &result), 1);
    revcheck_free(formula);
    return Expected{result.checksum, result.a, result.b};
}

TEST(ServiceThreads, SharedAndPrivateFormulasGiveTheResultsOfCallsAlone) {
    ReferencePaths refs;
    ASSERT_EQ(WriteReferenceFiles(TestScratchDirectory("service-threads"), &refs), 1);
    Expected alone[kFormulaCount];
    for (uint32_t i = 0; i < kFormulaCount; i++) alone[i] = MeasureAlone(kFormulas[i], refs);

    revcheck_formula* shared = nullptr;
    ASSERT_EQ(revcheck_compile(kFormulas[0], &shared, nullptr), 1);
    const int32_t pagesBefore = platformFaults.livePages;
    std::atomic<uint32_t> wrong{0}, calls{0};

    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 8; t++) {
        threads.emplace_back([&, t] {
            for (uint32_t round = 0; round < 150; round++) {
                revcheck_result result;
                int ok = revcheck_measure(shared, refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &result);
                if (!ok || result.checksum != alone[0].checksum || result.a != alone[0].a || result.b != alone[0].b)
                    wrong.fetch_add(1);
                calls.fetch_add(1);
                (void)t;
            }
        });
    }
    for (uint32_t t = 0; t < 8; t++) {
        threads.emplace_back([&, t] {
            for (uint32_t round = 0; round < 60; round++) {
                uint32_t which = (t + round) % kFormulaCount;
                revcheck_formula* own = nullptr;
                if (!revcheck_compile(kFormulas[which], &own, nullptr)) {
                    wrong.fetch_add(1);
                    continue;
                }
                revcheck_result result;
                int ok = revcheck_measure(own, refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &result);
                if (!ok || result.checksum != alone[which].checksum || result.a != alone[which].a ||
                    result.b != alone[which].b)
                    wrong.fetch_add(1);
                revcheck_free(own);
                calls.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_EQ(calls.load(), 8u * 150 + 8u * 60);
    // Every private formula was given back.
    EXPECT_EQ(platformFaults.livePages.load(), pagesBefore);
    revcheck_free(shared);
}

}  // namespace
