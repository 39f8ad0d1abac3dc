// What the wide steady-length decoding kernels (avx2/ and avx512/
// decode_steady_codes_*.cpp) share: where a group's codes lie in the bytes
// of its loads, and the running sums of the values of a group.
//
// A group is kLanes codes of length L; the next group starts kLanes * L bits
// on, a whole number of bytes, with the same first bit s in its first byte,
// so that one set of shuffles and shifts serves a whole run. A group is
// read in four quarters, each from a 16-byte load at the byte where its
// first code starts (loadAt[q] bytes into the group); each lane gathers the
// bytes its code starts in, most significant first (4 for 32-bit lanes, 8
// for 64-bit ones), by a byte shuffle within its 16 bytes, and a shift by
// bits[lane] puts the code at the top of its lane.
//
// In kernels/; everything here has internal linkage, so that each kernel
// file keeps its own copy, built with its own flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace QUOR {
namespace COMPRESS {
namespace {

template <int kLaneBytes>
struct GroupBytes {
    static constexpr std::uint32_t kLanes = 64 / kLaneBytes;
    static constexpr std::uint32_t kPerQuarter = kLanes / 4;
    using Shift = std::conditional_t<kLaneBytes == 4, std::uint32_t, std::uint64_t>;

    GroupBytes(std::uint32_t s, std::uint32_t L)
    {
        for (std::uint32_t q = 0; q < 4; ++q) loadAt[q] = (s + q * kPerQuarter * L) >> 3;
        for (std::uint32_t i = 0; i < kLanes; ++i) {
            const std::uint32_t bit = s + i * L - 8 * loadAt[i / kPerQuarter];
            for (std::uint32_t k = 0; k < kLaneBytes; ++k)
                shuffle[kLaneBytes * i + k] = static_cast<std::uint8_t>((bit >> 3) + kLaneBytes - 1 - k);
            bits[i] = bit & 7;
        }
        reach = loadAt[3] + 16;
    }

    std::uint32_t loadAt[4];
    std::uint64_t reach;  // bytes a group reads from its first
    alignas(64) std::uint8_t shuffle[64];
    alignas(64) Shift bits[kLanes];
};

#if defined(__AVX2__)
// Inclusive running sums of eight 32-bit lanes, plus carry (every lane the
// sum so far); carry becomes the last sum.
inline __m256i RunningSums8(__m256i v, __m256i& carry)
{
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
    const __m256i lowSum = _mm256_shuffle_epi32(v, 0xFF);
    v = _mm256_add_epi32(v, _mm256_permute2x128_si256(lowSum, lowSum, 0x08));
    v = _mm256_add_epi32(v, carry);
    carry = _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(7));
    return v;
}
#endif

#if defined(__AVX512F__)
// The same for sixteen lanes.
inline __m512i RunningSums16(__m512i v, __m512i& carry)
{
    const __m512i zero = _mm512_setzero_si512();
    v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 15));
    v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 14));
    v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 12));
    v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 8));
    v = _mm512_add_epi32(v, carry);
    carry = _mm512_permutexvar_epi32(_mm512_set1_epi32(15), v);
    return v;
}
#endif

// Codes longer than 25 bits (raw ones) a run takes four at a time, scalar,
// before it lays out wide groups: setting up a layout costs about as much as
// this many codes, and where raw codes mix with a few short ones most runs
// end sooner.
constexpr std::ptrdiff_t kScalarBeforeWide = 48;

}  // namespace
}  // namespace COMPRESS
}  // namespace QUOR
