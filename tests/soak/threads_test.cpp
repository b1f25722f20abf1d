// Eight threads calling the entry at once get exactly the results of the
// same calls made one after another.
#include <gtest/gtest.h>

#include <atomic>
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

    // Every thread makes every call twice, each thread starting at another
    // job, so that different calls overlap. A fixed number of calls rather
    // than a time window: how many fit in a second says nothing here.
    const uint32_t callsPerThread = 2 * uint32_t(jobs.size());
    std::atomic<uint32_t> mismatches(0), calls(0);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 8; t++) {
        threads.emplace_back([&, t] {
            for (uint32_t i = t; i < t + callsPerThread; i++) {
                const Job& job = jobs[i % jobs.size()];
                if (!SameCall(RunJob(job), job.expected)) mismatches++;
                calls++;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0u) << "of " << calls.load() << " calls from 8 threads";
}
