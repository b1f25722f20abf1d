// What the benchmarks share: the in-memory buffer, the data files, the
// formula, and the plain loops that the generated code is measured against.
#pragma once

#include <stdint.h>

#include <string>

namespace benchmark {
namespace internal {
class Benchmark;
}
}  // namespace benchmark

// The step formula every throughput benchmark runs (the seeds come from
// CheckRevision's formula, kBenchFormula), and the sizes measured.
extern const char* const kBenchStep;     // "4 A=A^S B=B-C C=C+A A=A+B"
extern const char* const kBenchFormula;  // the same, as CheckRevision takes it
constexpr uint32_t kKiB = 1024;
constexpr uint32_t kMiB = 1024 * 1024;
constexpr uint32_t kBufferSize = 64 * kMiB;    // memory_read, c_loop, jit, interpreter
constexpr uint32_t kBigFileSize = 256 * kMiB;  // file_touch, check_revision_file
constexpr uint32_t kSmallFileSize = 4 * kKiB;  // check_revision_call's files

// kBigFileSize bytes of a fixed pseudo-random sequence of words, 4 KiB
// aligned; every data file holds the start of the same sequence.
const uint32_t* BenchBuffer();

// A page-cached file of size bytes (a power of two from 4 KiB to 256 MiB)
// holding the first size bytes of the same sequence, made on first use under
// the build tree. Empty on failure.
std::string BenchFile(uint32_t size);
// A second and a third small file, for the revision checks.
std::string BenchSmallFile(int which);

// The sizes of the growing-size benchmarks: 4 KiB to 256 MiB in steps of four,
// timed by the wall clock in microseconds.
void GrowingSizes(benchmark::internal::Benchmark* b);

// A, B and C of the formula after words (count a multiple of 256).
struct HashState {
    uint32_t a, b, c;
};
// The hand-written loop: A=A^S B=B-C C=C+A A=A+B over 1024-byte blocks.
void HashBlocksInC(const uint32_t* words, uint32_t blocks, HashState* state);
// The fastest plain sum of count 32-bit words (16-byte aligned, count a
// multiple of 16).
uint32_t SumWords(const uint32_t* words, uint32_t count);
