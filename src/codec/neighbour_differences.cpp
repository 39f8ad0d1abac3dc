#include "neighbour_differences.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUOR_USE_SSE2 1
#endif

namespace QUOR {
namespace COMPRESS {

void NeighbourDifferences(const std::uint32_t* in, std::uint32_t* out, std::size_t count, std::uint32_t previous)
{
    if (count == 0) return;
    out[0] = in[0] - previous;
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

}  // namespace COMPRESS
}  // namespace QUOR
