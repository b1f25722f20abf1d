// Eight threads calling the entry at once get exactly the results of the
// same calls made one after another.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/revision_check.h"

namespace {

struct Job {
    std::string formula;
    int dropFile2;  // measure with file2 missing
    RevisionCall expected;
};

bool SameCall(const RevisionCall& a, const RevisionCall& b) {
    return a.result == b.result && a.version == b.version && a.checksum == b.checksum && a.stamp == b.stamp &&
           a.report.a == b.report.a && a.report.b == b.report.b && a.report.c == b.report.c &&
           a.report.filesMeasured == b.report.filesMeasured && a.report.outcome == b.report.outcome;
}

RevisionCall RunJob(const Job& job) {
    const ReferenceSet& ref = References();
    return CallCheckRevision(ref.paths.host, ref.paths.versionFile,
                             job.dropFile2 ? ref.dir + "/missing" : ref.paths.file2, ref.paths.file3,
                             job.formula.c_str());
}

}  // namespace

TEST(Threads, ConcurrentCallsGetTheSingleThreadedResults) {
    const char* formulas[] = {
        "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B",
        "C=9 2 C=C+S",
        "1 A=A+S B=B^A",
        "4 A3=A3^S B=B+A C=C-B",
        "4 A=A^D",        // refused
        "4 A=A*S",        // not compiled
        "",
    };
    std::vector<Job> jobs;
    for (const char* f : formulas) {
        for (int drop = 0; drop < 2; drop++) jobs.push_back(Job{f, drop, {}});
    }
    for (Job& job : jobs) job.expected = RunJob(job);
    EXPECT_EQ(jobs[0].expected.checksum, 0x44202C3Eu);

    std::atomic<uint32_t> mismatches(0), calls(0);
    std::atomic<bool> stop(false);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 8; t++) {
        threads.emplace_back([&, t] {
            for (uint32_t i = t; !stop.load(); i++) {
                const Job& job = jobs[i % jobs.size()];
                if (!SameCall(RunJob(job), job.expected)) mismatches++;
                calls++;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    for (std::thread& t : threads) t.join();
    printf("%u calls from 8 threads\n", calls.load());
    EXPECT_EQ(mismatches.load(), 0u);
    EXPECT_GT(calls.load(), 8u * jobs.size());
}
