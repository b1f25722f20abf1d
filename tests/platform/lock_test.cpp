// The library lock: two threads that count under it never lose a count.
#include <gtest/gtest.h>

#include <thread>

#include "platform/platform.h"

namespace {

volatile uint32_t counted = 0;

void CountUnderTheLock(uint32_t times) {
    for (uint32_t i = 0; i < times; i++) {
        LockLibrary();
        uint32_t value = counted;  // read, yield, write: a race without the lock
        if (i % 64 == 0) std::this_thread::yield();
        counted = value + 1;
        UnlockLibrary();
    }
}

TEST(LibraryLock, SerialisesThreads) {
    counted = 0;
    std::thread first(CountUnderTheLock, 20000u);
    std::thread second(CountUnderTheLock, 20000u);
    first.join();
    second.join();
    EXPECT_EQ(40000u, counted);
}

}  // namespace
