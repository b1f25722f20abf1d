// Files: file_touch, the limit of reading a page-cached file through a
// mapping (map, sum the words, unmap), and check_revision_file, the whole
// internal entry with that file as the host module file and two small files.
// Both also at growing sizes, from 4 KiB to 256 MiB. Between them,
// read_file_view reads the file through the platform layer, piece by piece,
// which shows what the library's way of reading costs by itself.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "bench_data.h"
#include "platform/platform.h"
#include "revision_check.h"

namespace {

// Maps the file (with extraFlags, e.g. MAP_POPULATE), sums it and unmaps it.
int TouchFile(const char* path, uint32_t size, int extraFlags, uint32_t* sum) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED | extraFlags, fd, 0);
    if (view == MAP_FAILED) {
        close(fd);
        return 0;
    }
    *sum = SumWords(static_cast<const uint32_t*>(view), size / 4);
    munmap(view, size);
    close(fd);
    return 1;
}

void RunTouch(benchmark::State& state, uint32_t size, int extraFlags) {
    std::string path = BenchFile(size);
    uint32_t sum = 0;
    if (path.empty() || !TouchFile(path.c_str(), size, extraFlags, &sum)) {
        state.SkipWithError("cannot make or map the data file");
        return;
    }
    for (auto _ : state) {
        TouchFile(path.c_str(), size, extraFlags, &sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

// Reads the whole file through the platform layer and sums its words.
int SumFileView(const char* path, uint32_t* sum) {
    FileView view;
    ViewFailure failure;
    if (!OpenFileView(path, &view, &failure, kPathAnsi)) return 0;
    uint32_t total = 0;
    int read = 1;
    for (uint64_t offset = 0; read && offset < view.size; offset += kFilePieceSize) {
        uint64_t left = view.size - offset;
        uint32_t length = left < kFilePieceSize ? uint32_t(left) : kFilePieceSize;
        read = ReadFilePiece(&view, offset, length);
        if (read) total += SumWords(reinterpret_cast<const uint32_t*>(view.data), length / 4);
    }
    CloseFileView(&view);
    *sum = total;
    return read;
}

void RunReadFileView(benchmark::State& state, uint32_t size) {
    std::string path = BenchFile(size);
    uint32_t sum = 0;
    if (path.empty() || !SumFileView(path.c_str(), &sum)) {
        state.SkipWithError("cannot make or read the data file");
        return;
    }
    for (auto _ : state) {
        SumFileView(path.c_str(), &sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

}  // namespace

static void file_touch(benchmark::State& state) {
    RunTouch(state, kBigFileSize, 0);
}
BENCHMARK(file_touch)->Unit(benchmark::kMillisecond)->UseRealTime();

static void file_touch_populate(benchmark::State& state) {
    RunTouch(state, kBigFileSize, MAP_POPULATE);
}
BENCHMARK(file_touch_populate)->Unit(benchmark::kMillisecond)->UseRealTime();

static void read_file_view(benchmark::State& state) {
    RunReadFileView(state, kBigFileSize);
}
BENCHMARK(read_file_view)->Unit(benchmark::kMillisecond)->UseRealTime();

static void check_revision_file(benchmark::State& state) {
    RunCheckRevision(state, kBigFileSize);
}
BENCHMARK(check_revision_file)->Unit(benchmark::kMillisecond)->UseRealTime();

static void file_touch_size(benchmark::State& state) {
    RunTouch(state, static_cast<uint32_t>(state.range(0)), 0);
}
BENCHMARK(file_touch_size)->Apply(GrowingSizes);

static void check_revision_size(benchmark::State& state) {
    RunCheckRevision(state, static_cast<uint32_t>(state.range(0)));
}
BENCHMARK(check_revision_size)->Apply(GrowingSizes);
