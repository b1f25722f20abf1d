// Workers: each started worker runs its work once on a thread of its own,
// and its writes are seen once it has been waited for; a thread that cannot
// be made is reported, its work never run.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/faults.h"
#include "platform/platform.h"

namespace {

struct Tally {
    std::thread::id caller;
    std::thread::id ranOn;
    uint32_t runs;  // plain: only the wait makes it visible to the caller
    uint64_t sum;
};

void CountToAMillion(void* argument) {
    Tally* tally = static_cast<Tally*>(argument);
    tally->ranOn = std::this_thread::get_id();
    uint64_t sum = 0;
    for (uint32_t i = 1; i <= 1000000; i++) sum += i;
    tally->sum = sum;
    tally->runs++;
}

TEST(Workers, EachRunsOnceOnItsOwnThreadAndTheWaitSeesItsWrites) {
    constexpr uint32_t kWorkers = 6;
    Tally tallies[kWorkers] = {};
    WorkerThread workers[kWorkers];
    for (uint32_t i = 0; i < kWorkers; i++) {
        tallies[i].caller = std::this_thread::get_id();
        workers[i].work = CountToAMillion;
        workers[i].argument = &tallies[i];
        ASSERT_EQ(1, StartWorker(&workers[i])) << i;
    }
    for (uint32_t i = 0; i < kWorkers; i++) WaitForWorker(&workers[i]);
    for (uint32_t i = 0; i < kWorkers; i++) {
        EXPECT_EQ(1u, tallies[i].runs) << i;
        EXPECT_EQ(500000500000u, tallies[i].sum) << i;
        EXPECT_NE(tallies[i].caller, tallies[i].ranOn) << i;
    }
}

TEST(Workers, AThreadThatCannotBeMadeRunsNothing) {
    ResetFaults();
    platformFaults.failAt[kStartThread] = 2;
    Tally first = {}, refused = {};
    WorkerThread workers[2] = {{CountToAMillion, &first, 0}, {CountToAMillion, &refused, 0}};
    EXPECT_EQ(1, StartWorker(&workers[0]));
    EXPECT_EQ(0, StartWorker(&workers[1]));
    WaitForWorker(&workers[0]);
    EXPECT_EQ(1u, first.runs);
    EXPECT_EQ(0u, refused.runs);
    EXPECT_EQ(1u, platformFaults.failures);
    ResetFaults();
}

TEST(Workers, UsableCoresAreAtLeastOneAndNoMoreThanTheMachineHas) {
    uint32_t cores = UsableCoreCount();
    EXPECT_GE(cores, 1u);
    unsigned machine = std::thread::hardware_concurrency();
    if (machine != 0) {
        EXPECT_LE(cores, machine);
    }
}

}  // namespace
