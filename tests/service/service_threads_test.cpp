// Many threads at once: some measure with one shared formula while others
// compile, measure with and free formulas of their own, or many measure one
// loaded set; every result is the result of the same call made alone.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/faults.h"
#include "revcheck.h"
#include "support/low_memory.h"
#include "support/random_files.h"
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

// Eight threads measure one loaded set with one formula, and eight more the
// same bytes as caller memory (half of them below 4 GiB, read in place, half
// on the heap, read through copy buffers in the 64-bit builds): every result
// is the one the call alone gives.
TEST(ServiceThreads, OneSetAndOneFormulaFromManyThreadsGiveTheResultOfTheCallAlone) {
    ReferencePaths refs;
    ASSERT_EQ(WriteReferenceFiles(TestScratchDirectory("loaded-threads"), &refs), 1);
    const Expected alone = MeasureAlone(kFormulas[0], refs);
    revcheck_formula* shared = nullptr;
    ASSERT_EQ(revcheck_compile(kFormulas[0], &shared, nullptr), 1);
    revcheck_files* set = nullptr;
    ASSERT_EQ(revcheck_files_load(refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &set, nullptr), 1);

    std::vector<std::vector<unsigned char>> heap(3);
    std::vector<LowVector<unsigned char>> low(3);
    revcheck_span heapSpans[3], lowSpans[3];
    const std::string* paths[3] = {&refs.host, &refs.file2, &refs.file3};
    for (uint32_t i = 0; i < 3; i++) {
        int present = 0;
        heap[i] = ReadTestFile(*paths[i], &present);
        ASSERT_TRUE(present);
        low[i].assign(heap[i].begin(), heap[i].end());
        heapSpans[i] = revcheck_span{heap[i].data(), heap[i].size()};
        lowSpans[i] = revcheck_span{low[i].data(), low[i].size()};
    }

    std::atomic<uint32_t> wrong{0};
    auto same = [&alone](int ok, const revcheck_result& r) {
        return ok && r.checksum == alone.checksum && r.a == alone.a && r.b == alone.b && r.measured == 7u;
    };
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 16; t++) {
        threads.emplace_back([&, t] {
            for (uint32_t round = 0; round < 500; round++) {
                revcheck_result result;
                int ok = t < 8 ? revcheck_measure_files(shared, set, &result)
                               : revcheck_measure_memory(shared, t % 2 ? heapSpans : lowSpans, &result);
                if (!same(ok, result)) wrong.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0u);
    revcheck_files_free(set);
    revcheck_free(shared);
}

}  // namespace
