// The memory limit: the fastest plain sum of 32-bit words that this machine
// runs. 16-byte loads into four independent accumulators keep enough loads in
// flight that memory, not the additions, sets the pace. (Measured here: wider
// 32- and 64-byte loads with four or eight accumulators were no faster over
// 64 MiB, often 10 to 20% slower.)
#include <emmintrin.h>

#include "bench_data.h"

__attribute__((target("sse2"))) uint32_t SumWords(const uint32_t* words, uint32_t count) {
    __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0;
    for (uint32_t i = 0; i < count; i += 16) {
        s0 = _mm_add_epi32(s0, _mm_load_si128(reinterpret_cast<const __m128i*>(words + i)));
        s1 = _mm_add_epi32(s1, _mm_load_si128(reinterpret_cast<const __m128i*>(words + i + 4)));
        s2 = _mm_add_epi32(s2, _mm_load_si128(reinterpret_cast<const __m128i*>(words + i + 8)));
        s3 = _mm_add_epi32(s3, _mm_load_si128(reinterpret_cast<const __m128i*>(words + i + 12)));
    }
    __m128i h = _mm_add_epi32(_mm_add_epi32(s0, s1), _mm_add_epi32(s2, s3));
    h = _mm_add_epi32(h, _mm_shuffle_epi32(h, 0x4E));
    h = _mm_add_epi32(h, _mm_shuffle_epi32(h, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(h));
}
