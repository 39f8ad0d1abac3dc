// Differences between neighbours, sixteen at a time (AVX-512 F): see
// baseline/take_differences.cpp.
//
// Built with the AVX-512 flags only (cmake/instruction_sets.cmake) and run
// only where the processor and the operating system support them.
#include <immintrin.h>

#include "kernels/registry.h"

namespace QUOR {
namespace COMPRESS {

void TakeDifferencesAvx512(const std::uint32_t* in, std::uint32_t* out, std::size_t count, std::uint32_t previous)
{
    if (count == 0) return;
    out[0] = in[0] - previous;
    std::size_t i = 1;
    for (; i + 16 <= count; i += 16)
        _mm512_storeu_si512(out + i, _mm512_sub_epi32(_mm512_loadu_si512(in + i), _mm512_loadu_si512(in + i - 1)));
    for (; i < count; ++i) out[i] = in[i] - in[i - 1];
}

}  // namespace COMPRESS
}  // namespace QUOR
