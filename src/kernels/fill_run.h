// Runs of one value in the output: the decoding kernels' runs of 1-bit
// codes (the value 0, or the running sum repeated), as many a step as the
// one bits at the top of a window or a word.
//
// In kernels/. Used by the short-code kernel and the steady-code loop
// (steady_code_loop.h); internal linkage, so that each kernel file keeps
// its own copy, built with its own flags.
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace QUOR {
namespace COMPRESS {
namespace {

// A run of one value, 16 bytes a store where the processor has SSE2: left
// to the compiler, the AVX-512 kernel's build stored 64 bytes at a time, and
// runs of 1-bit codes (a constant stretch) decoded some 10% slower where the
// output's lines came from memory (an Intel Xeon; the steady groups' 64-byte
// stores, between which there is more to do, lost nothing).
inline void FillRun(std::uint32_t* out, std::uint64_t n, std::uint32_t value)
{
    std::uint64_t i = 0;
#if defined(__SSE2__)
    const __m128i fill = _mm_set1_epi32(static_cast<int>(value));
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), fill);
#endif
    for (; i < n; ++i) out[i] = value;
}

// A run of kLeast to kMost slots (kLeast a multiple of 4, at most kMost),
// with no branch on its length where the processor has SSE2: 16-byte stores
// for its first kLeast slots, and as many again ending at its last slot,
// each at most kMost - kLeast back from its end and none before its start,
// so that a run of any length between the two is written whole and nothing
// past it. A loop of stores to the length mispredicted at its end where
// runs vary in length (the runs of zeros of an image's rows, or of a
// mixture of zeros and short codes).
template <std::uint64_t kLeast, std::uint64_t kMost>
inline void FillRunBetween(std::uint32_t* out, std::uint64_t n, std::uint32_t value)
{
    static_assert(kLeast % 4 == 0 && kLeast <= kMost, "whole stores at the start");
#if defined(__SSE2__)
    const __m128i fill = _mm_set1_epi32(static_cast<int>(value));
    for (std::uint64_t i = 0; i < kLeast; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), fill);
    for (std::uint64_t back = kMost - kLeast; back >= 4; back -= 4) {
        const std::uint64_t at = n >= back ? n - back : 0;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), fill);
    }
#else
    for (std::uint64_t i = 0; i < n; ++i) out[i] = value;
#endif
}

}  // namespace
}  // namespace COMPRESS
}  // namespace QUOR
