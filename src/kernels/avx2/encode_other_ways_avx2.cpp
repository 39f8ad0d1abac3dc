// The AVX2 encoding kernel's ways for data that is not in steady groups
// (encode_small_codes_avx2.cpp runs those and calls this for the rest), as
// the AVX-512 kernel's, eight differences at a time. Stretches of tiny
// differences (codes of at most 7 bits) take their codes from the tiny-code
// table by four in-register permutes and two blends (a third for the 33rd,
// 16, where the table starts at -16), merge them into one code of at most 56
// bits and put that with one packer step; groups with a longer code go
// through the scalar pairs, or, where raw codes mix with short ones in the
// next 64 values, a value a step without a branch. Runs of 64 zeros, where
// zero's code is one bit, are eight bytes of ones.
//
// Built with the AVX2 flags only (cmake/instruction_sets.cmake) and run only
// where the processor and the operating system support them.
#include <immintrin.h>

#include "kernels/registry.h"
#include "kernels/small_code_packer.h"

namespace QUOR {
namespace COMPRESS {

KernelStatus EncodeOtherWaysAvx2(EncodeArgs& a)
{
    const EncodeTables& t = *a.tables;
    const std::uint32_t* const values = a.values + a.done;
    const std::uint32_t count = SmallCodeCount(a);
    if (count == 0) return KernelStatus::HandOver;
    const bool tiny = t.tiny;
    const bool zeroRuns = t.zeroIsOneBit;
    SmallCodePacker p(a);
    // Tiny differences from -16 where the table's code for it is short too
    // (the 32 codes of the permutes below, and one more by a blend).
    const bool fromBelow = t.tinyFromBelow;
    const std::uint32_t* const tinyTable = t.tinyCodes + (fromBelow ? 0 : 1);
    const __m256i tinyOffset = _mm256_set1_epi32(static_cast<int>(kTinyOffset + (fromBelow ? 1 : 0)));
    const __m256i tinyLast = _mm256_set1_epi32(static_cast<int>(kTinyCodes - (fromBelow ? 0 : 1)));
    const __m256i tinyTop = _mm256_set1_epi32(static_cast<int>(kTinyCodes));
    const __m256i tinyTopCode = _mm256_set1_epi32(static_cast<int>(fromBelow ? t.tinyCodes[kTinyCodes] : 0));
    const __m256i smallOffset = _mm256_set1_epi32(static_cast<int>(t.limit - 1));
    const __m256i smallSpan = _mm256_set1_epi32(static_cast<int>(2 * t.limit - 1));
    const __m256i table[4] = {
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tinyTable)),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tinyTable + 8)),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tinyTable + 16)),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tinyTable + 24)),
    };
    const __m256i lengthMask = _mm256_set1_epi32(0xFF);
    const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
    const __m256i sixtyFour = _mm256_set1_epi64x(64);

    InputAhead ahead = a.ahead;
    std::uint32_t i = 0;
    while (i + 8 <= count) {
        ahead.Reach(values + i);
        const __m256i group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        // Runs of 64 zeros, looked for at every 64th value: a look after
        // each group of 8 zeros mispredicted where zeros come at random.
        if (zeroRuns && (i & 63) == 0 && i + 64 <= count) {
            __m256i rest = group;
            for (std::uint32_t j = 8; j < 64; j += 8)
                rest = _mm256_or_si256(rest, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i + j)));
            if (_mm256_testz_si256(rest, rest)) {
                p.PutOnes64();
                i += 64;
                continue;
            }
        }
        const __m256i index = _mm256_add_epi32(group, tinyOffset);
        const __m256i inside = _mm256_cmpeq_epi32(_mm256_min_epu32(index, tinyLast), index);
        if (!tiny || _mm256_movemask_ps(_mm256_castsi256_ps(inside)) != 0xFF) {
            if (i + kScalarStretch <= count) {
                // Raw codes in the stretch: an index is at least the span
                // where the unsigned maximum of the two is the index.
                std::uint32_t raws = 0;
                for (std::uint32_t j = 0; j < kScalarStretch; j += 8) {
                    const __m256i at = _mm256_add_epi32(
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i + j)), smallOffset);
                    const __m256i raw = _mm256_cmpeq_epi32(_mm256_max_epu32(at, smallSpan), at);
                    raws += static_cast<std::uint32_t>(__builtin_popcount(_mm256_movemask_ps(_mm256_castsi256_ps(raw))));
                }
                p.PutStretch(values, i, raws);
                i += kScalarStretch;
            } else {
                p.PutPairs(values, i, i + 8);
                i += 8;
            }
            continue;
        }
        // The entry of each index below 32: permutes take its low three
        // bits, blends on bits 3 and 4 pick the table's quarter; index 32
        // (16 where the table starts at -16) by a blend of its own.
        const __m256i bit3 = _mm256_srai_epi32(_mm256_slli_epi32(index, 28), 31);
        const __m256i bit4 = _mm256_srai_epi32(_mm256_slli_epi32(index, 27), 31);
        const __m256i low = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(table[0], index),
                                               _mm256_permutevar8x32_epi32(table[1], index), bit3);
        const __m256i high = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(table[2], index),
                                                _mm256_permutevar8x32_epi32(table[3], index), bit3);
        const __m256i entry = _mm256_blendv_epi8(_mm256_blendv_epi8(low, high, bit4), tinyTopCode,
                                                 _mm256_cmpeq_epi32(index, tinyTop));
        const __m256i length = _mm256_and_si256(entry, lengthMask);
        const __m256i bits = _mm256_srli_epi32(entry, 8);
        // Pairs in the four 64-bit lanes, the first code above the second.
        __m256i merged = _mm256_or_si256(_mm256_sllv_epi64(_mm256_and_si256(bits, low32), _mm256_srli_epi64(length, 32)),
                                         _mm256_srli_epi64(bits, 32));
        __m256i mergedLength = _mm256_add_epi64(_mm256_and_si256(length, low32), _mm256_srli_epi64(length, 32));
        // Fours in lanes 0 and 1 (at most 28 bits), then all eight in lane 0
        // (at most 56 bits).
        __m256i second = _mm256_permute4x64_epi64(mergedLength, 0xD);  // lanes 1, 3
        merged = _mm256_or_si256(_mm256_sllv_epi64(_mm256_permute4x64_epi64(merged, 0x8), second),
                                 _mm256_permute4x64_epi64(merged, 0xD));
        mergedLength = _mm256_add_epi64(_mm256_permute4x64_epi64(mergedLength, 0x8), second);
        second = _mm256_permute4x64_epi64(mergedLength, 0x1);
        merged = _mm256_or_si256(_mm256_sllv_epi64(merged, second), _mm256_permute4x64_epi64(merged, 0x1));
        mergedLength = _mm256_add_epi64(mergedLength, second);
        const __m256i aligned = _mm256_sllv_epi64(merged, _mm256_sub_epi64(sixtyFour, mergedLength));
        p.Put(static_cast<std::uint64_t>(_mm256_extract_epi64(aligned, 0)),
              static_cast<std::uint64_t>(_mm256_extract_epi64(mergedLength, 0)));
        i += 8;
    }
    p.PutPairs(values, i, count);
    p.HandBack(a, count);
    a.ahead = ahead;
    return KernelStatus::HandOver;
}

}  // namespace COMPRESS
}  // namespace QUOR
