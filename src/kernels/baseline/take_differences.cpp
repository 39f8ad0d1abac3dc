// Differences between neighbours, the step before encoding (baseline
// x86-64, any CPU): four at a time with SSE2 where the compiler targets it,
// one at a time elsewhere. In a compression of data the caches do not hold,
// this pass is where the values come in from memory, and on the wider
// instruction sets (take_differences_avx2.cpp, take_differences_avx512.cpp)
// it issues its loads two and four times as fast.
//
// A new kernel gets a file of its own beside this one; registry.h tells where
// it is registered and how it is tested.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUOR_USE_SSE2 1
#endif

#include "kernels/registry.h"

namespace QUOR {
namespace COMPRESS {

void TakeDifferences(const std::uint32_t* in, std::uint32_t* out, std::size_t count, std::uint32_t previous)
{
    if (count == 0) return;
    out[0] = in[0] - previous;
    std::size_t i = 1;
#if defined(QUOR_USE_SSE2)
    // The values less the values one place back.
    for (; i + 4 <= count; i += 4) {
        const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i - 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi32(current, before));
    }
#endif
    for (; i < count; ++i) out[i] = in[i] - in[i - 1];
}

}  // namespace COMPRESS
}  // namespace QUOR
