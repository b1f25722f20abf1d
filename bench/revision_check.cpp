// The revision check that check_revision_file, check_revision_size and
// check_revision_call time, with its checksum proved against the C loop first.
#include "revision_check.h"

#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "entry/entry.h"

// Works out the expected checksum by hashing the same words straight from memory, then makes one
// full call over the files and accepts the check only if both agree. RunCheckRevision does this
// once, outside the timed loop, and then calls RunRevisionCheck for each iteration. That function
// ignores the call's return value, so it needs a check that was prepared successfully.
int PrepareRevisionCheck(uint32_t hostSize, RevisionCheck* check, std::string* why) {
    check->hostSize = hostSize;
    check->host = BenchFile(hostSize);
    check->version = BenchSmallFile(0);
    check->file2 = BenchSmallFile(1);
    check->file3 = BenchSmallFile(2);
    if (check->host.empty() || check->version.empty() || check->file2.empty() || check->file3.empty()) {
        *why = "cannot make the data files";
        return 0;
    }
    // The small files hold the words after the buffer's first 64 MiB.
    const uint32_t* words = BenchBuffer();
    HashState hash = {1, 2, 3};
    HashBlocksInC(words, hostSize / 1024, &hash);
    // The hash state carries on from the host file, so this order must match the order of the
    // files in the call. Small file 0 is the version file, which is not hashed, so file2 starts
    // one small file past the buffer; dividing by 4 turns the byte offset into a word index.
    HashBlocksInC(words + (kBufferSize + 1 * kSmallFileSize) / 4, kSmallFileSize / 1024, &hash);
    HashBlocksInC(words + (kBufferSize + 2 * kSmallFileSize) / 4, kSmallFileSize / 1024, &hash);
    check->expected = hash.c;

    uint32_t version = 0, checksum = 0;
    char stamp[kStampCapacity];
    RevisionReport report = {};
    int result =
        CheckRevisionWithHost(check->host.c_str(), check->version.c_str(), check->file2.c_str(),
                              check->file3.c_str(), kBenchFormula, &version, &checksum, stamp, &report);
    // 7 is bits 0, 1 and 2, one for each measured file.
    if (result != 1 || report.filesMeasured != 7 || checksum != check->expected) {
        *why = "CheckRevisionWithHost does not give the C loop's checksum";
        return 0;
    }
    return 1;
}

uint32_t RunRevisionCheck(const RevisionCheck& check) {
    uint32_t version = 0, checksum = 0;
    char stamp[kStampCapacity];
    CheckRevisionWithHost(check.host.c_str(), check.version.c_str(), check.file2.c_str(), check.file3.c_str(),
                          kBenchFormula, &version, &checksum, stamp, nullptr);
    return checksum;
}

void RunCheckRevision(benchmark::State& state, uint32_t hostSize) {
    RevisionCheck check;
    std::string why;
    if (!PrepareRevisionCheck(hostSize, &check, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        uint32_t checksum = RunRevisionCheck(check);
        benchmark::DoNotOptimize(checksum);
    }
    // The version file is left out, as its bytes do not enter the checksum.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (hostSize + 2 * kSmallFileSize));
}
