// revcheck_measure_many: a batch of measurements of loaded sets spread over
// threads. The calling thread measures too, with as many workers beside it as
// could be started: a thread that cannot be made leaves its share to the
// others, down to the calling thread alone, so the batch never fails for
// want of threads. Jobs are handed out in small runs by one atomic counter,
// so a thread that drew short jobs simply takes more.
#include <atomic>

#include "entry/service.h"
#include "platform/platform.h"
#include "revcheck.h"

namespace {

// The most threads one call runs, whatever it is asked for: past the cores
// more threads only take turns, and the workers' records live on the stack.
constexpr uint32_t kMostThreads = 256;

// The runs a thread takes at once: about this many runs for each thread, so
// that the last runs even out the threads' ends, and no run longer than
// kLongestRun, so that results written by two threads seldom share a cache
// line and a batch of long jobs still spreads.
constexpr size_t kRunsPerThread = 16;
constexpr size_t kLongestRun = 16;

// What one more thread must get to repay starting it, counted in bytes to
// measure: a job costs its set's bytes and a call's fixed cost, taken as
// kJobBytes more. Starting and joining a thread costs some tens of
// microseconds; measured on x86-64 Linux, a second thread made 64 jobs over
// three 4 KiB files (about 1 MiB) slower and 256 of them faster.
constexpr uint64_t kJobBytes = 4096;
constexpr uint64_t kBytesPerThread = uint64_t(1) << 20;

// The threads the library chooses: the cores this process may use, fewer
// when the batch is too small to give each at least kBytesPerThread.
uint32_t ChosenThreads(const revcheck_job* jobs, size_t count) {
    const uint32_t cores = UsableCoreCount();
    const uint64_t enough = uint64_t(cores) * kBytesPerThread;
    uint64_t work = 0;
    for (size_t i = 0; i < count && work < enough; i++) {
        work += kJobBytes;
        if (jobs[i].files != nullptr) work += LoadedSetSize(jobs[i].files);
    }
    uint64_t threads = work / kBytesPerThread;
    if (threads < 1) return 1;
    return threads < cores ? uint32_t(threads) : cores;
}

struct Batch {
    revcheck_job* jobs;
    size_t count;
    size_t run;                  // jobs taken at a time
    std::atomic<size_t> next;    // the first job nobody has taken
    std::atomic<size_t> failed;  // jobs whose measuring failed
};

// Takes runs of jobs until none is left.
void MeasureRuns(void* argument) {
    Batch* batch = static_cast<Batch*>(argument);
    size_t failed = 0;
    for (;;) {
        size_t first = batch->next.fetch_add(batch->run, std::memory_order_relaxed);
        if (first >= batch->count) break;
        size_t end = batch->count - first < batch->run ? batch->count : first + batch->run;
        for (size_t i = first; i < end; i++) {
            revcheck_job* job = &batch->jobs[i];
            if (!revcheck_measure_files(job->formula, job->files, &job->result)) failed++;
        }
    }
    batch->failed.fetch_add(failed, std::memory_order_relaxed);
}

}  // namespace

extern "C" REVCHECK_API int REVCHECK_CDECL revcheck_measure_many(revcheck_job* jobs, size_t count,
                                                                 unsigned threads) {
    if (count == 0) return 1;
    if (jobs == nullptr) return 0;

    uint32_t wanted = threads != 0 ? threads : ChosenThreads(jobs, count);
    if (wanted > kMostThreads) wanted = kMostThreads;
    if (wanted > count) wanted = uint32_t(count);

    Batch batch;
    batch.jobs = jobs;
    batch.count = count;
    batch.run = count / (size_t(wanted) * kRunsPerThread);
    if (batch.run == 0) batch.run = 1;
    if (batch.run > kLongestRun) batch.run = kLongestRun;
    batch.next.store(0, std::memory_order_relaxed);
    batch.failed.store(0, std::memory_order_relaxed);

    WorkerThread workers[kMostThreads];
    uint32_t started = 0;
    for (uint32_t i = 1; i < wanted; i++) {
        workers[started].work = MeasureRuns;
        workers[started].argument = &batch;
        if (!StartWorker(&workers[started])) break;
        started++;
    }
    MeasureRuns(&batch);
    for (uint32_t i = 0; i < started; i++) WaitForWorker(&workers[i]);
    return batch.failed.load(std::memory_order_relaxed) == 0;
}
