// fork() while other threads compile and measure, as Python's multiprocessing
// does with its fork start method: the child has only the forking thread, and
// every lock another thread held at the fork would stay held in it. Each
// child must compile and measure within a timeout; one that hangs is killed
// and fails the test.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "revcheck.h"
#include "support/reference_files.h"
#include "support/test_paths.h"

namespace {

const char* const kFormulas[] = {
    "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B",
    "2 C=C+S",
    "B=9 2 A=S+B C=C^A B=B-1",
};
constexpr uint32_t kFormulaCount = sizeof kFormulas / sizeof kFormulas[0];
constexpr uint32_t kBusyThreads = 6;
// Enough to meet a thread inside the lock many times over: without the fork
// handlers about one child in fifty hung.
constexpr uint32_t kForks = 200;
constexpr double kChildSeconds = 10.0;

uint32_t MeasureOnce(const char* text, const ReferencePaths& refs, int* ok) {
    revcheck_formula* formula = nullptr;
    revcheck_result result = {};
    *ok = revcheck_compile(text, &formula, nullptr) &&
          revcheck_measure(formula, refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &result);
    revcheck_free(formula);
    return result.checksum;
}

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The child's exit status: 0 when it reaped in time, -1 when it hung and was
// killed.
int AwaitChild(pid_t child) {
    double deadline = Now() + kChildSeconds;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 || Now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        usleep(200);
    }
}

TEST(ServiceFork, ChildrenForkedWhileThreadsCompileAndMeasureCanCompileAndMeasure) {
    ReferencePaths refs;
    ASSERT_EQ(WriteReferenceFiles(TestScratchDirectory("service-fork"), &refs), 1);
    uint32_t expected[kFormulaCount];
    for (uint32_t i = 0; i < kFormulaCount; i++) {
        int ok = 0;
        expected[i] = MeasureOnce(kFormulas[i], refs, &ok);
        ASSERT_EQ(ok, 1) << kFormulas[i];
    }

    std::atomic<bool> stop{false};
    std::atomic<uint32_t> wrong{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kBusyThreads; t++) {
        threads.emplace_back([&, t] {
            for (uint32_t round = 0; !stop.load(); round++) {
                uint32_t which = (t + round) % kFormulaCount;
                int ok = 0;
                if (MeasureOnce(kFormulas[which], refs, &ok) != expected[which] || !ok) wrong.fetch_add(1);
            }
        });
    }

    uint32_t hung = 0, failed = 0;
    int forkError = 0;
    for (uint32_t i = 0; i < kForks && forkError == 0; i++) {
        uint32_t which = i % kFormulaCount;
        pid_t child = fork();
        if (child == 0) {
            // The result goes out as the exit status; _exit leaves the
            // parent's GoogleTest state and buffers alone.
            int ok = 0;
            uint32_t checksum = MeasureOnce(kFormulas[which], refs, &ok);
            _exit(ok && checksum == expected[which] ? 0 : 1);
        }
        if (child < 0) {
            forkError = errno;
            continue;
        }
        int status = AwaitChild(child);
        hung += status == -1;
        failed += status != 0 && status != -1;
    }
    // Joined before any assertion can end the test: a thread still joinable
    // when it is destroyed ends the program.
    stop = true;
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(forkError, 0) << "fork failed: " << strerror(forkError);
    EXPECT_EQ(hung, 0u) << "children that did not finish within " << kChildSeconds << " s";
    EXPECT_EQ(failed, 0u) << "children whose compilation or measurement failed or was wrong";
    EXPECT_EQ(wrong.load(), 0u);
}

}  // namespace
