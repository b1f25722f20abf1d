// The service API under faults of the platform: every allocation, protection
// change, open and read of revcheck_compile and revcheck_measure fails in
// turn. Each gives a clean status (never a wrong checksum reported as a
// success) and leaves nothing allocated.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine_choice.h"
#include "platform/faults.h"
#include "program/step_cache.h"
#include "revcheck.h"
#include "support/revision_check.h"

namespace {

struct LiveCounts {
    int32_t pages, views;
};

// The live counts before a call, and a plan that fails its k-th call of
// operation.
LiveCounts PlanFault(PlatformOperation operation, uint32_t k) {
    LiveCounts live = {platformFaults.livePages, platformFaults.liveViews};
    ResetFaults();
    platformFaults.failAt[operation] = k;
    return live;
}

// Compiles and measures once with the k-th call of operation failing; 0 once
// k is past the last call (nothing failed).
int RunWithFault(PlatformOperation operation, uint32_t k) {
    const ReferencePaths& refs = References().paths;
    // A miss of the step-image cache, so that the faults reach the builder.
    FlushStepCache();
    const LiveCounts live = PlanFault(operation, k);

    revcheck_formula* formula = nullptr;
    revcheck_error error = {};
    int compiled = revcheck_compile(kSampleFormula, &formula, &error);
    revcheck_result result = {};
    int measured = 0;
    if (compiled) {
        EXPECT_NE(formula, nullptr);
        measured = revcheck_measure(formula, refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &result);
        revcheck_free(formula);
    } else {
        EXPECT_EQ(formula, nullptr) << "fault " << k;
        EXPECT_EQ(error.status, REVCHECK_NO_MEMORY) << "fault " << k << ": " << error.message;
    }
    const uint32_t failures = platformFaults.failures;
    ResetFaults();
    // Nothing references an image once the formula is freed (or was never
    // made: the program's record may fail after its image was cached).
    EXPECT_EQ(CountStepCache().referenced, 0u) << "fault " << k;
    FlushStepCache();

    if (measured) {
        // A file that could not be opened is skipped, so the
        // checksum is the sample's exactly when all three were measured.
        if (result.measured == 7u) {
            EXPECT_EQ(result.checksum, kSampleChecksum) << "fault " << k;
        }
        EXPECT_EQ(result.status, REVCHECK_OK);
    } else if (compiled) {
        EXPECT_EQ(result.checksum, 0u) << "fault " << k;
        EXPECT_NE(result.status, REVCHECK_OK) << "fault " << k;
    }
    EXPECT_EQ(platformFaults.livePages, live.pages) << "fault " << k;
    EXPECT_EQ(platformFaults.liveViews, live.views) << "fault " << k;
    return failures != 0;
}

TEST(ServiceFaults, EveryFailedOperationGivesACleanStatusAndLeavesNothing) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const PlatformOperation operations[] = {kAllocatePages, kProtectPages, kOpenFile, kReadFile};
    for (PlatformOperation operation : operations) {
        // The portable engine changes no protection.
        if (operation == kProtectPages && ChosenEngine() == kEnginePortable) continue;
        uint32_t k = 1;
        while (RunWithFault(operation, k) && k < 10000) k++;
        EXPECT_GT(k, 1u) << "operation " << operation << " was never called";
        EXPECT_LT(k, 10000u);
    }
}

// A compiled formula's runs change no page protection: a measurement with
// every protection change refused still gives the checksum (what reading
// the files needs is their own, not the formula's).
TEST(ServiceFaults, MeasuringNeedsNoAllocationOrProtectionChange) {
    ASSERT_EQ(ReferencesWritten(), 1);
    const ReferencePaths& refs = References().paths;
    revcheck_formula* formula = nullptr;
    ASSERT_EQ(revcheck_compile(kSampleFormula, &formula, nullptr), 1);
    ResetFaults();
    platformFaults.failAt[kProtectPages] = 1;
    revcheck_result result = {};
    EXPECT_EQ(revcheck_measure(formula, refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &result), 1);
    EXPECT_EQ(result.checksum, kSampleChecksum);
    EXPECT_EQ(platformFaults.calls[kProtectPages].load(), 0u);
    ResetFaults();
    revcheck_free(formula);
}

// revcheck_files_load with the k-th open, read or allocation failing: a
// file that could not be opened is skipped (as revcheck_measure skips it), a
// failed read is file-unreadable, a failed allocation no-memory; a failed
// load leaves nothing allocated and no file open, and a set that loaded
// measures what its files hold.
int LoadWithFault(PlatformOperation operation, uint32_t k, const revcheck_formula* formula) {
    const ReferencePaths& refs = References().paths;
    const LiveCounts live = PlanFault(operation, k);
    revcheck_files* set = nullptr;
    revcheck_error error = {};
    int loaded = revcheck_files_load(refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &set, &error);
    const uint32_t failures = platformFaults.failures;
    ResetFaults();
    EXPECT_EQ(platformFaults.liveViews, live.views) << "fault " << k;
    if (loaded) {
        revcheck_result result = {};
        EXPECT_EQ(revcheck_measure_files(formula, set, &result), 1);
        EXPECT_EQ(result.measured, failures != 0 ? 7u & ~(1u << (k - 1)) : 7u) << "fault " << k;
        if (result.measured == 7u) {
            EXPECT_EQ(result.checksum, kSampleChecksum);
        }
        revcheck_files_free(set);
    } else {
        EXPECT_EQ(set, nullptr);
        EXPECT_EQ(error.status, operation == kAllocatePages ? REVCHECK_NO_MEMORY : REVCHECK_FILE_UNREADABLE)
            << "fault " << k << ": " << error.message;
    }
    EXPECT_EQ(loaded, operation == kOpenFile || failures == 0) << "fault " << k;
    EXPECT_EQ(platformFaults.livePages, live.pages) << "fault " << k;
    return failures != 0;
}

TEST(ServiceFaults, EveryFailedOperationOfALoadGivesACleanStatusAndLeavesNothing) {
    ASSERT_EQ(ReferencesWritten(), 1);
    revcheck_formula* formula = nullptr;
    ASSERT_EQ(revcheck_compile(kSampleFormula, &formula, nullptr), 1);
    const PlatformOperation operations[] = {kAllocatePages, kOpenFile, kReadFile};
    for (PlatformOperation operation : operations) {
        uint32_t k = 1;
        while (LoadWithFault(operation, k, formula) && k < 100) k++;
        EXPECT_GT(k, 1u) << "operation " << operation << " was never called";
        EXPECT_LT(k, 100u);
    }
    revcheck_free(formula);
}

}  // namespace
