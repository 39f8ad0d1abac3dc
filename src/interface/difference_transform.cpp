#include "difference_transform.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUOR_USE_SSE2 1
#endif

namespace QUOR {

void NeighbourDifferences(const std::uint32_t* in, std::uint32_t* out, std::size_t count)
{
    if (count == 0) return;
    out[0] = in[0];
    std::size_t i = 1;
#if defined(QUOR_USE_SSE2)
    // Four differences at a time: the values less the values one place back.
    for (; i + 4 <= count; i += 4) {
        const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i - 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi32(current, previous));
    }
#endif
    for (; i < count; ++i) out[i] = in[i] - in[i - 1];
}

void RunningSum(std::uint32_t* values, std::size_t count)
{
    std::size_t i = 0;
    std::uint32_t sum = 0;
#if defined(QUOR_USE_SSE2)
    // Four at a time: the sums within the group in two shifted adds, then
    // the sum of everything before it, kept in all four lanes.
    __m128i carry = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi32(x, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i), x);
        carry = _mm_shuffle_epi32(x, 0xFF);
    }
    sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(carry));
#endif
    for (; i < count; ++i) values[i] = sum += values[i];
}

}  // namespace QUOR
