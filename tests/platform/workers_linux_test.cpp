// The usable cores follow the affinity mask (what taskset or a container's
// cpuset leaves the process), not the machine's count.
#include <gtest/gtest.h>
#include <sched.h>

#include "platform/platform.h"

namespace {

TEST(WorkersLinux, UsableCoresFollowTheAffinityMask) {
    cpu_set_t before;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof before, &before));
    int first = -1, second = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE && second < 0; cpu++) {
        if (!CPU_ISSET(cpu, &before)) continue;
        if (first < 0)
            first = cpu;
        else
            second = cpu;
    }
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    CPU_SET(first, &narrowed);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof narrowed, &narrowed));
    EXPECT_EQ(1u, UsableCoreCount());
    if (second >= 0) {
        CPU_SET(second, &narrowed);
        ASSERT_EQ(0, sched_setaffinity(0, sizeof narrowed, &narrowed));
        EXPECT_EQ(2u, UsableCoreCount());
    }
    ASSERT_EQ(0, sched_setaffinity(0, sizeof before, &before));
}

}  // namespace
