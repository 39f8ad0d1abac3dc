// Differences between neighbours, eight at a time (AVX2): see
// baseline/take_differences.cpp.
//
// Built with the AVX2 flags only (cmake/instruction_sets.cmake) and run only
// where the processor and the operating system support them.
#include <immintrin.h>

#include "kernels/registry.h"

namespace QUOR {
namespace COMPRESS {

void TakeDifferencesAvx2(const std::uint32_t* in, std::uint32_t* out, std::size_t count, std::uint32_t previous)
{
    if (count == 0) return;
    out[0] = in[0] - previous;
    std::size_t i = 1;
    for (; i + 8 <= count; i += 8) {
        const __m256i current = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i - 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_sub_epi32(current, before));
    }
    for (; i < count; ++i) out[i] = in[i] - in[i - 1];
}

}  // namespace COMPRESS
}  // namespace QUOR
