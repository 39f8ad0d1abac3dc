// The AVX2 encoding kernel's ways for data that is not in steady groups
// (encode_small_codes_avx2.cpp runs those and calls this for the rest), as
// the AVX-512 kernel's, eight differences at a time. Stretches of tiny
// differences (codes of at most 7 bits) take their codes from the tiny-code
// table by four in-register permutes and two blends (a third for the 33rd,
// 16, where the table starts at -16), merge them into one code of at most 56
// bits and put that with one packer step; other groups start a stretch of 64
// values, whose codes, where all have at most 14 bits, are worked out in the
// lanes from their classes and merged by fours (two packer steps for eight
// values), and otherwise go through the scalar pairs, or, where raw codes mix
// with short ones, a value a step without a branch. Runs of 64 zeros, where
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
    // Eight codes right-aligned in 32-bit lanes, with their lengths, merged
    // into fours in the 64-bit lanes 0 and 1, the first code highest: pairs
    // in the four lanes, then neighbouring pairs.
    auto mergeFours = [&](const __m256i bits, const __m256i length, __m256i& merged, __m256i& mergedLength) {
        merged = _mm256_or_si256(_mm256_sllv_epi64(_mm256_and_si256(bits, low32), _mm256_srli_epi64(length, 32)),
                                 _mm256_srli_epi64(bits, 32));
        mergedLength = _mm256_add_epi64(_mm256_and_si256(length, low32), _mm256_srli_epi64(length, 32));
        const __m256i second = _mm256_permute4x64_epi64(mergedLength, 0xD);  // lanes 1, 3
        merged = _mm256_or_si256(_mm256_sllv_epi64(_mm256_permute4x64_epi64(merged, 0x8), second),
                                 _mm256_permute4x64_epi64(merged, 0xD));
        mergedLength = _mm256_add_epi64(_mm256_permute4x64_epi64(mergedLength, 0x8), second);
    };
    // Magnitudes below quarterLimit have codes of at most
    // kLongestQuarterCode bits that the lanes work out from their classes,
    // where the table has at most eight such classes (a register's lanes
    // look them up); none where quarterLimit is 0.
    const bool quarters = t.quarterLimit != 0 && t.quarterClasses <= 8;
    const __m256i quarterLast = _mm256_set1_epi32(static_cast<int>(t.quarterLimit - 1));
    const __m256i classBases = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.classBases));
    const __m256i classPayloadBits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.classPayloadBits));
    const __m256i classCodeBits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.classCodeBits));
    const __m256i one = _mm256_set1_epi32(1);
    // values[at] to values[at + 7], all below quarterLimit: each lane's class
    // counted by the boundaries at or below its magnitude, its code worked
    // out as the table's, four merged into one of at most 56 bits, two
    // packer steps for eight values where pairs take four.
    auto putQuarterGroup = [&](std::uint32_t at) {
        const __m256i group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + at));
        const __m256i magnitude = _mm256_abs_epi32(group);
        __m256i k = _mm256_setzero_si256();
        for (std::uint32_t j = 0; j + 1 < t.quarterClasses; ++j) {
            const __m256i limit = _mm256_set1_epi32(static_cast<int>(t.classLimits[j]));
            k = _mm256_sub_epi32(k, _mm256_cmpeq_epi32(_mm256_max_epu32(magnitude, limit), magnitude));
        }
        const __m256i payload = _mm256_or_si256(
            _mm256_slli_epi32(_mm256_sub_epi32(magnitude, _mm256_permutevar8x32_epi32(classBases, k)), SignBits),
            _mm256_srli_epi32(group, 31));
        const __m256i bits =
            _mm256_or_si256(_mm256_sllv_epi32(one, _mm256_permutevar8x32_epi32(classPayloadBits, k)), payload);
        __m256i merged, mergedLength;
        mergeFours(bits, _mm256_permutevar8x32_epi32(classCodeBits, k), merged, mergedLength);
        const __m256i aligned = _mm256_sllv_epi64(merged, _mm256_sub_epi64(sixtyFour, mergedLength));
        p.Put(static_cast<std::uint64_t>(_mm256_extract_epi64(aligned, 0)),
              static_cast<std::uint64_t>(_mm256_extract_epi64(mergedLength, 0)));
        p.Put(static_cast<std::uint64_t>(_mm256_extract_epi64(aligned, 1)),
              static_cast<std::uint64_t>(_mm256_extract_epi64(mergedLength, 1)));
    };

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
                // The stretch by fours where all its codes have at most 14
                // bits: decided for the whole stretch, since a group of
                // eight alone went one way or the other at random where
                // such codes mix with longer ones (a 16-bit code in ten
                // among 9-bit ones: 7% slower than pairs).
                if (quarters) {
                    __m256i below = _mm256_set1_epi32(-1);
                    for (std::uint32_t j = 0; j < kScalarStretch; j += 8) {
                        const __m256i m =
                            _mm256_abs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i + j)));
                        below = _mm256_and_si256(below, _mm256_cmpeq_epi32(_mm256_min_epu32(m, quarterLast), m));
                    }
                    if (_mm256_movemask_ps(_mm256_castsi256_ps(below)) == 0xFF) {
                        for (std::uint32_t j = 0; j < kScalarStretch; j += 8) putQuarterGroup(i + j);
                        i += kScalarStretch;
                        continue;
                    }
                }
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
        // Fours in lanes 0 and 1 (at most 28 bits), then all eight in lane 0
        // (at most 56 bits).
        __m256i merged, mergedLength;
        mergeFours(bits, length, merged, mergedLength);
        const __m256i second = _mm256_permute4x64_epi64(mergedLength, 0x1);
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
