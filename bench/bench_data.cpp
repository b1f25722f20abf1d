// The benchmarks' data: one pseudo-random buffer in memory and files made from
// the same words, so that every measurement reads the same kind of data.
#include "bench_data.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

const char* const kBenchStep = "4 A=A^S B=B-C C=C+A A=A+B";
const char* const kBenchFormula = "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B";

namespace {

// xorshift32: word i of the sequence, made in order.
void FillWords(uint32_t* words, uint32_t count) {
    uint32_t x = 0x9E3779B9u;
    for (uint32_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        words[i] = x;
    }
}

std::string DataDirectory() {
    const char* root = getenv("REVCHECK_BINARY_DIR");
    std::string dir = std::string(root && *root ? root : REVCHECK_BENCH_DEFAULT_DIR) + "/bench-data";
    mkdir(dir.c_str(), 0755);
    return dir;
}

int WriteWhole(const std::string& path, const void* data, uint32_t size) {
    std::string partial = path + ".partial";
    int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 0;
    const char* p = static_cast<const char*>(data);
    uint32_t left = size;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n <= 0) {
            close(fd);
            return 0;
        }
        p += n;
        left -= static_cast<uint32_t>(n);
    }
    close(fd);
    return rename(partial.c_str(), path.c_str()) == 0;
}

// Reads the file once, so that every later mapping finds it in the page cache.
void WarmPageCache(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    static char chunk[1 << 20];
    while (read(fd, chunk, sizeof chunk) > 0) {
    }
    close(fd);
}

// The file at path with size bytes of data: kept when it has the size already.
std::string MadeFile(const std::string& path, const void* data, uint32_t size) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) != size) {
        if (!WriteWhole(path, data, size)) return std::string();
    }
    WarmPageCache(path);
    return path;
}

}  // namespace

// The runner takes 32-bit addresses: in the 64-bit build the buffer lies
// below 4 GiB (MAP_32BIT), page-aligned as every mapping is.
const uint32_t* BenchBuffer() {
    static uint32_t* words = nullptr;
    if (!words) {
        int low = sizeof(void*) == 8 ? MAP_32BIT : 0;
        void* p = mmap(nullptr, kBigFileSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | low, -1, 0);
        if (p == MAP_FAILED) abort();
        words = static_cast<uint32_t*>(p);
        FillWords(words, kBigFileSize / 4);
    }
    return words;
}

std::string BenchFile(uint32_t size) {
    static std::map<uint32_t, std::string> made;
    auto found = made.find(size);
    if (found != made.end()) return found->second;
    std::string path = DataDirectory() + "/words-" + std::to_string(size) + ".bin";
    return made[size] = MadeFile(path, BenchBuffer(), size);
}

std::string BenchSmallFile(int which) {
    static std::map<int, std::string> made;
    auto found = made.find(which);
    if (found != made.end()) return found->second;
    // Other words than the host file's: the 4 KiB after the first 64 MiB.
    const uint32_t* words = BenchBuffer() + (kBufferSize + which * kSmallFileSize) / 4;
    std::string path = DataDirectory() + "/small-" + std::to_string(which) + ".bin";
    return made[which] = MadeFile(path, words, kSmallFileSize);
}

void GrowingSizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(4)->Range(4 * kKiB, 256 * kMiB)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

void HashBlocksInC(const uint32_t* words, uint32_t blocks, HashState* state) {
    uint32_t a = state->a, b = state->b, c = state->c;
    for (uint32_t block = 0; block < blocks; ++block) {
        for (uint32_t i = 0; i < 256; ++i) {
            a ^= words[i];
            b -= c;
            c += a;
            a += b;
        }
        words += 256;
    }
    state->a = a;
    state->b = b;
    state->c = c;
}
