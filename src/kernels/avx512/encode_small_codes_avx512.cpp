// Encoding kernel for AVX-512 (F, BW, VL, VBMI2). Steady groups, sixteen
// differences of one class (clocks, ids, counters, every class alone,
// random values), need no packer at all: their codes fill exactly twice
// their length in bytes, so each code's place is known in advance, the
// whole group is laid out in the vector registers (codes merged into
// chunks, each output word the or of the chunks that reach into it, shifted
// into place) and stored at once, and groups do not wait for one another.
// Such runs (64 values of one class at least) are looked for between
// stretches of the kernel's other ways (encode_other_ways_avx512.cpp: tiny
// groups, groups of codes up to 14 bits, runs of zeros, pairs, mixed
// stretches), 512 values apart and further after each look that fails, so
// that data with only short runs of one class pays next to nothing for it.
//
// Built with the AVX-512 flags only (cmake/instruction_sets.cmake) and run
// only where the processor and the operating system support them.

// GCC 12 warns, wrongly, that the intrinsics' undefined source vectors are
// or may be used uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include "kernels/registry.h"
#include "kernels/steady_groups.h"

namespace QUOR {
namespace COMPRESS {

namespace {

// Groups of sixteen differences of class s from values[i] on, laid out in
// the vector registers and stored whole, for as long as they stay in the
// class and 16 values are left before count. The first group is in the
// class. Raw: s is the raw class; Fours: its codes merge by fours (else by
// pairs); TwoStores: a group and its carry take more than eight words.
template <bool Raw, bool Fours, bool TwoStores>
SteadyRun PutSteadyRun(const EncodeTables& t, const EncodeTables::SteadyClass& s, const std::uint32_t* values,
                       std::uint32_t i, std::uint32_t count, std::uint8_t* out, std::uint64_t pending,
                       std::uint32_t carryBits, InputAhead& aheadOut)
{
    // In a local, not behind the reference, so that the stores below need
    // not be assumed to change it.
    InputAhead ahead = aheadOut;
    const std::uint32_t length = s.length;
    const __m512i zero = _mm512_setzero_si512();
    const std::uint32_t groupBytes = 2 * length;
    // The next group's carry: the stream's bits from 16 * length on.
    const __m512i carryWord = _mm512_set1_epi64((16 * length) / 64);
    const std::uint32_t carryShift = (16 * length) % 64;
    const __m128i codeShift = _mm_cvtsi32_si128(static_cast<int>(length));
    const __m128i pairShift = _mm_cvtsi32_si128(static_cast<int>(2 * length));
    const __m128i alignShift = _mm_cvtsi32_si128(static_cast<int>(64 - s.chunkBits));
    const __m512i low = _mm512_set1_epi32(static_cast<int>(s.low));
    const __m512i high = _mm512_set1_epi32(static_cast<int>(s.high));
    const __m512i base = _mm512_set1_epi32(static_cast<int>(s.base));
    const __m512i prefixBit = _mm512_set1_epi32(static_cast<int>(s.prefixBit));
    const __m512i rawPrefixBit = _mm512_set1_epi64(std::int64_t(1) << 32);
    const __m512i low32 = _mm512_set1_epi64(0xFFFFFFFF);
    const __m512i firsts = _mm512_setr_epi64(0, 2, 4, 6, 0, 0, 0, 0);
    const __m512i seconds = _mm512_setr_epi64(1, 3, 5, 7, 1, 1, 1, 1);
    const __m512i byteSwap = _mm512_broadcast_i32x4(_mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7));
    auto inClass = [&](std::uint32_t at) {
        const __m512i m = _mm512_abs_epi32(_mm512_loadu_si512(values + at));
        return (_mm512_cmplt_epu32_mask(m, low) | _mm512_cmpgt_epu32_mask(m, high)) == 0;
    };

    for (;;) {
        // Each output word's candidate chunks, and their shifts for this carry
        // (which stays the same from group to group: a group fills whole bytes).
        const __m512i carry = _mm512_set1_epi64(carryBits);
        __m512i pickLo[kSteadyCandidates], rightLo[kSteadyCandidates], leftLo[kSteadyCandidates];
        __m512i pickHi[kSteadyCandidates], rightHi[kSteadyCandidates], leftHi[kSteadyCandidates];
        for (std::uint32_t c = 0; c < kSteadyCandidates; ++c) {
            pickLo[c] = _mm512_loadu_si512(s.chunk[c]);
            rightLo[c] = _mm512_add_epi64(_mm512_loadu_si512(s.offset[c]), carry);
            leftLo[c] = _mm512_sub_epi64(zero, rightLo[c]);
            if (TwoStores) {
                pickHi[c] = _mm512_loadu_si512(s.chunk[c] + 8);
                rightHi[c] = _mm512_add_epi64(_mm512_loadu_si512(s.offset[c] + 8), carry);
                leftHi[c] = _mm512_sub_epi64(zero, rightHi[c]);
            }
        }
        // The bytes that hold the carry and the group's bits.
        const std::uint32_t written = (carryBits + 16 * length + 7) / 8;
        const __mmask64 loMask = written >= 64 ? ~__mmask64(0) : (__mmask64(1) << written) - 1;
        const __mmask64 hiMask = written > 64 ? (__mmask64(1) << (written - 64)) - 1 : 0;
        bool stepOver = false;
        // Groups from here on take this carry; the groups until the next
        // look for repeats.
        std::uint32_t untilLook = 2;
        do {
            ahead.Reach(values + i);
            const __m512i group = _mm512_loadu_si512(values + i);
            const __m512i magnitude = _mm512_abs_epi32(group);
            if ((_mm512_cmplt_epu32_mask(magnitude, low) | _mm512_cmpgt_epu32_mask(magnitude, high)) != 0) {
                stepOver = true;
                break;
            }
            // The codes, right-aligned, merged into chunks, left-aligned.
            __m512i chunksLo, chunksHi = zero;
            if (Raw) {
                chunksLo = _mm512_or_si512(_mm512_cvtepu32_epi64(_mm512_castsi512_si256(group)), rawPrefixBit);
                chunksHi = _mm512_or_si512(_mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(group, 1)), rawPrefixBit);
                chunksHi = _mm512_sll_epi64(chunksHi, alignShift);
            } else {
                const __m512i bits =
                    _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(_mm512_sub_epi32(magnitude, base), SignBits),
                                                    _mm512_srli_epi32(group, 31)),
                                    prefixBit);
                chunksLo = _mm512_or_si512(_mm512_sll_epi64(_mm512_and_si512(bits, low32), codeShift),
                                           _mm512_srli_epi64(bits, 32));
                if (Fours)
                    chunksLo = _mm512_or_si512(_mm512_sll_epi64(_mm512_permutexvar_epi64(firsts, chunksLo), pairShift),
                                               _mm512_permutexvar_epi64(seconds, chunksLo));
            }
            chunksLo = _mm512_sll_epi64(chunksLo, alignShift);
            __m512i wordsLo = zero, wordsHi = zero;
            for (std::uint32_t c = 0; c < kSteadyCandidates; ++c) {
                const __m512i g = _mm512_permutex2var_epi64(chunksLo, pickLo[c], chunksHi);
                wordsLo = _mm512_or_si512(
                    wordsLo, _mm512_or_si512(_mm512_srlv_epi64(g, rightLo[c]), _mm512_sllv_epi64(g, leftLo[c])));
            }
            if (TwoStores)
                for (std::uint32_t c = 0; c < kSteadyCandidates; ++c) {
                    const __m512i g = _mm512_permutex2var_epi64(chunksLo, pickHi[c], chunksHi);
                    wordsHi = _mm512_or_si512(
                        wordsHi, _mm512_or_si512(_mm512_srlv_epi64(g, rightHi[c]), _mm512_sllv_epi64(g, leftHi[c])));
                }
            const std::uint64_t next =
                static_cast<std::uint64_t>(
                    _mm_cvtsi128_si64(_mm512_castsi512_si128(_mm512_permutex2var_epi64(wordsLo, carryWord, wordsHi))))
                << carryShift;
            wordsLo =
                _mm512_or_si512(wordsLo, _mm512_zextsi128_si512(_mm_cvtsi64_si128(static_cast<long long>(pending))));
            wordsLo = _mm512_shuffle_epi8(wordsLo, byteSwap);
            if (i + 16 + kWholeStoreAfter <= count)
                _mm512_storeu_si512(out, wordsLo);
            else
                _mm512_mask_storeu_epi8(out, loMask, wordsLo);
            if (TwoStores) _mm512_mask_storeu_epi8(out + 64, hiMask, _mm512_shuffle_epi8(wordsHi, byteSwap));
            pending = next;
            out += groupBytes;
            i += 16;
            // A group the same as the one before (a counter, a clock without
            // jitter, a pattern of 16) took the carry that it leaves: each
            // further group the same is these bytes again. Looked for at the
            // second group after a carry and every eighth after it: a compare
            // at every group costs data without repeats 3 to 8%.
            if (--untilLook == 0) {
                untilLook = 8;
                if (_mm512_cmpneq_epi32_mask(group, _mm512_loadu_si512(values + i - 32)) == 0) {
                    if (TwoStores) wordsHi = _mm512_shuffle_epi8(wordsHi, byteSwap);
                    while (i + 16 + kWholeStoreAfter <= count &&
                           _mm512_cmpneq_epi32_mask(_mm512_loadu_si512(values + i), group) == 0) {
                        ahead.Reach(values + i);
                        _mm512_storeu_si512(out, wordsLo);
                        if (TwoStores) _mm512_mask_storeu_epi8(out + 64, hiMask, wordsHi);
                        out += groupBytes;
                        i += 16;
                    }
                }
            }
        } while (i + 16 <= count);
        // A group with a value of another class, where the next is of the
        // class again (a counter that wraps, an outlier): a value a step, and
        // the run goes on behind it with the carry that leaves.
        if (!stepOver || i + 32 > count || !inClass(i + 16)) break;
        const SteadyRun each = PutGroupEach(t, values, i, out, pending, carryBits);
        i = each.next, out = each.out, pending = each.pending, carryBits = each.pendingBits;
    }
    aheadOut = ahead;
    return {i, out, pending, carryBits};
}

// The class whose steady groups start at values[at], when the
// kSteadyLookAhead values from there on are all in it; nullptr if none.
__attribute__((noinline)) const EncodeTables::SteadyClass* SteadyClassAt(const EncodeTables& t,
                                                                         const std::uint32_t* values, std::uint32_t at,
                                                                         std::uint32_t count)
{
    if (at + kSteadyLookAhead > count) return nullptr;
    const __m512i first = _mm512_set1_epi32(static_cast<int>(MagnitudeOf(values[at])));
    const __m512i classFloors = _mm512_loadu_si512(t.classFloors);
    // A class the groups do not take has no magnitudes (low above high).
    const EncodeTables::SteadyClass& s = t.steady[__builtin_popcount(_mm512_cmpge_epu32_mask(first, classFloors))];
    const __m512i low = _mm512_set1_epi32(static_cast<int>(s.low));
    const __m512i high = _mm512_set1_epi32(static_cast<int>(s.high));
    __mmask16 outside = 0;
    for (std::uint32_t j = 0; j < kSteadyLookAhead; j += 16) {
        const __m512i m = _mm512_abs_epi32(_mm512_loadu_si512(values + at + j));
        outside |= _mm512_cmplt_epu32_mask(m, low) | _mm512_cmpgt_epu32_mask(m, high);
    }
    if (outside != 0) return nullptr;
    return &s;
}

// The run for class s, by its shape.
__attribute__((noinline)) SteadyRun PutSteadyGroups(const EncodeTables& t, const EncodeTables::SteadyClass& s,
                                                    const std::uint32_t* values, std::uint32_t i, std::uint32_t count,
                                                    std::uint8_t* out, std::uint64_t pending, std::uint32_t carryBits,
                                                    InputAhead& ahead)
{
    if (s.raw)
        return s.words > 8 ? PutSteadyRun<true, false, true>(t, s, values, i, count, out, pending, carryBits, ahead)
                           : PutSteadyRun<true, false, false>(t, s, values, i, count, out, pending, carryBits, ahead);
    if (s.length <= 16) return PutSteadyRun<false, true, false>(t, s, values, i, count, out, pending, carryBits, ahead);
    return s.words > 8 ? PutSteadyRun<false, false, true>(t, s, values, i, count, out, pending, carryBits, ahead)
                       : PutSteadyRun<false, false, false>(t, s, values, i, count, out, pending, carryBits, ahead);
}

}  // namespace

KernelStatus EncodeSmallCodesAvx512(EncodeArgs& a)
{
    return EncodeWithSteadyGroups<16>(a, &SteadyClassAt, &PutSteadyGroups, &EncodeOtherWaysAvx512);
}

}  // namespace COMPRESS
}  // namespace QUOR
