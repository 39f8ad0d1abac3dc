// Encoding kernel for AVX2: steady groups of codes up to 16 bits laid out
// whole in the vector registers, as the AVX-512 kernel lays them out, in
// 256-bit registers; between them, the kernel's other ways
// (encode_other_ways_avx2.cpp: tiny groups, runs of zeros, pairs, mixed
// stretches). Raw codes and codes of 17 to 32 bits go the other ways here:
// their chunks would take two to four registers and a blend for every
// candidate.
//
// Built with the AVX2 flags only (cmake/instruction_sets.cmake) and run only
// where the processor and the operating system support them.
#include <immintrin.h>

#include "kernels/registry.h"
#include "kernels/steady_groups.h"

namespace QUOR {
namespace COMPRESS {

namespace {

// Whether every unsigned lane of a is at least the lane of b.
inline __m256i AtLeast(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(_mm256_max_epu32(a, b), a); }

// Whether the magnitudes of the eight differences at v lie in low..high.
inline __m256i Within(const std::uint32_t* v, __m256i low, __m256i high)
{
    const __m256i m = _mm256_abs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)));
    return _mm256_and_si256(AtLeast(m, low), AtLeast(high, m));
}

// Whether the sixteen differences at v are g0 and g1.
inline bool SameGroup(const std::uint32_t* v, __m256i g0, __m256i g1)
{
    auto at = [](const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
    return _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi32(at(v), g0), _mm256_cmpeq_epi32(at(v + 8), g1))) ==
           -1;
}

// Where RepeatGroups left the stream: by value, as SteadyRun, so that the
// run's position and prefetch stay in registers.
struct RepeatedGroups {
    std::uint32_t next;  // the index after the last group
    std::uint8_t* out;   // where the next group goes
    InputAhead ahead;
};

// Groups the same as the one before values[i], which took the carry that
// it leaves: each is the bytes that group stored (32 or 64 from out -
// groupBytes) again. Out of line, so that the run's loop keeps its
// registers.
__attribute__((noinline)) RepeatedGroups RepeatGroups(const std::uint32_t* values, std::uint32_t i,
                                                      std::uint32_t count, std::uint8_t* out,
                                                      std::uint32_t groupBytes, bool twoStores, InputAhead ahead)
{
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out - groupBytes));
    const __m256i hi = twoStores ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out - groupBytes + 32)) : lo;
    const __m256i g0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i - 16));
    const __m256i g1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i - 8));
    while (i + 16 + kWholeStoreAfter <= count && SameGroup(values + i, g0, g1)) {
        ahead.Reach(values + i);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), lo);
        if (twoStores) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), hi);
        out += groupBytes;
        i += 16;
    }
    return {i, out, ahead};
}

// The class whose steady groups start at values[at], when the
// kSteadyLookAhead values from there on are all in it and its codes merge
// by fours into at most eight words (codes of up to 16 bits, not raw);
// nullptr if none. Out of line, as the run: the kernel's loop keeps its
// registers.
__attribute__((noinline)) const EncodeTables::SteadyClass* SteadyClassAt(const EncodeTables& t,
                                                                         const std::uint32_t* values, std::uint32_t at,
                                                                         std::uint32_t count)
{
    if (at + kSteadyLookAhead > count) return nullptr;
    const __m256i first = _mm256_set1_epi32(static_cast<int>(MagnitudeOf(values[at])));
    std::uint32_t k = 0;
    for (std::uint32_t j = 0; j < 16; j += 8) {
        const __m256i floors = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.classFloors + j));
        k += static_cast<std::uint32_t>(__builtin_popcount(_mm256_movemask_ps(_mm256_castsi256_ps(AtLeast(first, floors)))));
    }
    // A class the groups do not take has no magnitudes (low above high).
    const EncodeTables::SteadyClass& s = t.steady[k];
    if (s.raw || s.length > 16) return nullptr;
    const __m256i low = _mm256_set1_epi32(static_cast<int>(s.low));
    const __m256i high = _mm256_set1_epi32(static_cast<int>(s.high));
    __m256i inside = _mm256_set1_epi32(-1);
    for (std::uint32_t j = 0; j < kSteadyLookAhead; j += 8) inside = _mm256_and_si256(inside, Within(values + at + j, low, high));
    return _mm256_movemask_ps(_mm256_castsi256_ps(inside)) == 0xFF ? &s : nullptr;
}

// Groups of sixteen differences of class s (codes of up to 16 bits) from
// values[i] on, laid out in the vector registers and stored whole, as the
// AVX-512 kernel lays them out: codes merged by fours into four chunks, each
// output word (up to eight, in two registers) the or of the chunks that may
// reach into it, shifted into place. Goes on while the groups stay in the
// class and a whole store stays inside the stream; steps over a group with
// a value of another class where the next is of the class again.
__attribute__((noinline)) SteadyRun PutSteadyGroups(const EncodeTables& t, const EncodeTables::SteadyClass& s,
                                                    const std::uint32_t* values, std::uint32_t i, std::uint32_t count,
                                                    std::uint8_t* out, std::uint64_t pending, std::uint32_t carryBits,
                                                    InputAhead& aheadOut)
{
    // In a local, not behind the reference, so that the stores below need
    // not be assumed to change it.
    InputAhead ahead = aheadOut;
    const std::uint32_t length = s.length;
    const std::uint32_t groupBytes = 2 * length;
    const bool twoStores = s.words > 4;
    const __m256i low = _mm256_set1_epi32(static_cast<int>(s.low));
    const __m256i high = _mm256_set1_epi32(static_cast<int>(s.high));
    const __m256i base = _mm256_set1_epi32(static_cast<int>(s.base));
    const __m256i prefixBit = _mm256_set1_epi32(static_cast<int>(s.prefixBit));
    const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
    const __m128i codeShift = _mm_cvtsi32_si128(static_cast<int>(length));
    const __m128i pairShift = _mm_cvtsi32_si128(static_cast<int>(2 * length));
    const __m128i alignShift = _mm_cvtsi32_si128(static_cast<int>(64 - s.chunkBits));
    const __m256i byteSwap = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
                                              1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    // The next group's carry: the stream's bits from 16 * length on, in word
    // (16 * length) / 64 of the eight.
    const std::uint32_t carryWord = (16 * length) / 64;
    const std::uint32_t carryShift = (16 * length) % 64;
    // The merged chunks sit in the lanes 0, 2, 1, 3 (codes 0-3, 8-11, 4-7,
    // 12-15 in lane order); a 64-bit lane j is the 32-bit lanes 2j, 2j+1.
    constexpr int kLaneOfChunk[4] = {0, 2, 1, 3};
    __m256i pick[2][kSteadyCandidates];
    for (std::uint32_t half = 0; half < 2; ++half)
        for (std::uint32_t c = 0; c < kSteadyCandidates; ++c) {
            alignas(32) std::int32_t lanes[8];
            for (std::uint32_t w = 0; w < 4; ++w) {
                const int lane = kLaneOfChunk[s.chunk[c][4 * half + w] & 3];
                lanes[2 * w] = 2 * lane;
                lanes[2 * w + 1] = 2 * lane + 1;
            }
            pick[half][c] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
        }
    auto inClass = [&](std::uint32_t at) {
        return _mm256_movemask_ps(_mm256_castsi256_ps(
                   _mm256_and_si256(Within(values + at, low, high), Within(values + at + 8, low, high)))) == 0xFF;
    };

    for (;;) {
        // The shifts for this carry, the same from group to group.
        const __m256i carry = _mm256_set1_epi64x(carryBits);
        __m256i right[2][kSteadyCandidates], left[2][kSteadyCandidates];
        for (std::uint32_t half = 0; half < 2; ++half)
            for (std::uint32_t c = 0; c < kSteadyCandidates; ++c) {
                right[half][c] = _mm256_add_epi64(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.offset[c] + 4 * half)), carry);
                left[half][c] = _mm256_sub_epi64(_mm256_setzero_si256(), right[half][c]);
            }
        bool stepOver = false;
        // Groups from here on take this carry; the groups until the next
        // look for repeats.
        std::uint32_t untilLook = 2;
        while (i + 16 + kWholeStoreAfter <= count) {
            ahead.Reach(values + i);
            const __m256i g0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
            const __m256i g1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i + 8));
            const __m256i m0 = _mm256_abs_epi32(g0), m1 = _mm256_abs_epi32(g1);
            const __m256i inside = _mm256_and_si256(_mm256_and_si256(AtLeast(m0, low), AtLeast(high, m0)),
                                                    _mm256_and_si256(AtLeast(m1, low), AtLeast(high, m1)));
            if (_mm256_movemask_ps(_mm256_castsi256_ps(inside)) != 0xFF) {
                stepOver = true;
                break;
            }
            // The codes, right-aligned; pairs in 64-bit lanes, the first
            // above the second; fours across the two registers.
            auto codes = [&](__m256i g, __m256i m) {
                return _mm256_or_si256(
                    _mm256_or_si256(_mm256_slli_epi32(_mm256_sub_epi32(m, base), SignBits), _mm256_srli_epi32(g, 31)),
                    prefixBit);
            };
            const __m256i b0 = codes(g0, m0), b1 = codes(g1, m1);
            const __m256i p0 = _mm256_or_si256(_mm256_sll_epi64(_mm256_and_si256(b0, low32), codeShift),
                                               _mm256_srli_epi64(b0, 32));
            const __m256i p1 = _mm256_or_si256(_mm256_sll_epi64(_mm256_and_si256(b1, low32), codeShift),
                                               _mm256_srli_epi64(b1, 32));
            const __m256i chunks = _mm256_sll_epi64(
                _mm256_or_si256(_mm256_sll_epi64(_mm256_unpacklo_epi64(p0, p1), pairShift), _mm256_unpackhi_epi64(p0, p1)),
                alignShift);
            __m256i words[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
            for (std::uint32_t half = 0; half < (twoStores ? 2u : 1u); ++half)
                for (std::uint32_t c = 0; c < kSteadyCandidates; ++c) {
                    const __m256i g = _mm256_permutevar8x32_epi32(chunks, pick[half][c]);
                    words[half] = _mm256_or_si256(
                        words[half],
                        _mm256_or_si256(_mm256_srlv_epi64(g, right[half][c]), _mm256_sllv_epi64(g, left[half][c])));
                }
            alignas(32) std::uint64_t word[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(word), words[0]);
            _mm256_store_si256(reinterpret_cast<__m256i*>(word + 4), words[1]);
            const std::uint64_t next = word[carryWord] << carryShift;
            words[0] = _mm256_or_si256(words[0], _mm256_zextsi128_si256(_mm_cvtsi64_si128(static_cast<long long>(pending))));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_shuffle_epi8(words[0], byteSwap));
            if (twoStores)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_shuffle_epi8(words[1], byteSwap));
            pending = next;
            out += groupBytes;
            i += 16;
            // Repeats (see the AVX-512 kernel), looked for at the second group
            // after a carry and every eighth after it.
            if (--untilLook == 0) {
                untilLook = 8;
                if (SameGroup(values + i - 32, g0, g1)) {
                    const RepeatedGroups r = RepeatGroups(values, i, count, out, groupBytes, twoStores, ahead);
                    i = r.next, out = r.out, ahead = r.ahead;
                }
            }
        }
        if (!stepOver || i + 32 + kWholeStoreAfter > count || !inClass(i + 16)) break;
        const SteadyRun each = PutGroupEach(t, values, i, out, pending, carryBits);
        i = each.next, out = each.out, pending = each.pending, carryBits = each.pendingBits;
    }
    aheadOut = ahead;
    return {i, out, pending, carryBits};
}

}  // namespace

KernelStatus EncodeSmallCodesAvx2(EncodeArgs& a)
{
    return EncodeWithSteadyGroups<8>(a, &SteadyClassAt, &PutSteadyGroups, &EncodeOtherWaysAvx2);
}

}  // namespace COMPRESS
}  // namespace QUOR
