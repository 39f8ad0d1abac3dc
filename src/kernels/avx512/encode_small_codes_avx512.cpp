// Encoding kernel for AVX-512 (F, BW, VL): the baseline kernel's pairs and
// table look-ups, plus a vector path for stretches of tiny differences
// (codes of at most 7 bits: steady counters, walks, runs of equal values).
// There sixteen codes come from one two-register permute of the tiny-code
// table and are merged in the vector registers into two codes of at most 56
// bits (or one, when every code has at most 3 bits), so that the scalar
// packer, whose chain through accumulator and bit count sets the speed,
// takes one or two steps for sixteen values instead of eight. Groups of
// codes up to 14 bits have their codes worked out in the lanes from the
// classes and merged by fours: four steps for sixteen. Groups with a
// longer code are coded as pairs through the scalar table, four groups at a
// time before the next vector test, which keeps data of longer codes as
// fast as on the baseline kernel, or, where raw codes mix with short ones
// in those 64 values, a value a step without a branch. Runs of 64 zeros,
// where zero's code is one bit, are eight bytes of ones.
//
// Steady groups, sixteen differences of one class (clocks, ids, counters,
// every class alone, random values), need no packer at all: their codes
// fill exactly twice their length in bytes, so each code's place is known
// in advance, the whole group is laid out in the vector registers (codes
// merged into chunks, each output word the or of the chunks that reach
// into it, shifted into place) and stored at once, and groups do not wait
// for one another. Such runs (64 values of one class at least) are looked
// for once every 512 values, so that data with only short runs of one
// class pays next to nothing for it.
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
#include "kernels/small_code_packer.h"

namespace QUOR {
namespace COMPRESS {

namespace {

// A steady group's lo store may be whole (64 bytes) when this many values
// follow it: they fill at least 64 bytes of stream.
constexpr std::uint32_t kWholeStoreAfter = 512;
// Steady groups are laid out only where this many values from a group on
// are of its class (for a run or two the setting up does not pay); a look
// for them once every this many values.
constexpr std::uint32_t kSteadyLookAhead = 64;
constexpr std::uint32_t kSteadyLookEvery = 512;

// Groups of sixteen differences of class s from values[i] on, laid out in
// the vector registers and stored whole, for as long as they stay in the
// class and 16 values are left before count. The first group is in the
// class. Returns the index after the last group. Raw: s is the raw class;
// Fours: its codes merge by fours (else by pairs); TwoStores: a group and
// its carry take more than eight words.
// The packer's position goes in and out by value (SteadyRun), not as the
// packer: a packer whose address escaped would keep its position in memory
// all through the kernel's other ways.
struct SteadyRun {
    std::uint32_t next;         // the index after the last group
    std::uint8_t* out;          // where the pending bits go
    std::uint64_t pending;      // left-aligned
    std::uint32_t pendingBits;  // fewer than 8
};

// values[i] to values[i + 15], whatever their classes, a value a step
// without a branch on the class (as SmallCodePacker::PutEach), from the
// position (out, pending, pendingBits), which moves on.
void PutGroupEach(const EncodeTables& t, const std::uint32_t* values, std::uint32_t i, std::uint8_t*& out,
                  std::uint64_t& pending, std::uint32_t& pendingBits)
{
    const std::uint64_t* const codes = t.codes.data();
    const std::uint8_t* const lengths = t.lengths.data();
    const std::uint32_t offset = t.limit - 1, span = 2 * t.limit - 1;
    const std::uint32_t rawShift = 64 - (t.rawPrefix + 32);
    std::uint64_t acc = pending;
    std::uint32_t used = pendingBits;
    for (std::uint32_t j = i; j < i + 16; ++j) {
        const std::uint32_t value = values[j];
        const std::uint32_t at = value + offset;
        const std::uint32_t raw = at >= span;
        const std::uint32_t index = raw ? span : at;
        const std::uint64_t bits = (std::uint64_t(value) << rawShift) & (0 - std::uint64_t(raw));
        acc |= (codes[index] | bits) >> used;
        used += lengths[index];
        StoreBigEndian64(out, acc);
        out += used >> 3;
        acc <<= used & 56;
        used &= 7;
    }
    pending = acc;
    pendingBits = used;
}

template <bool Raw, bool Fours, bool TwoStores>
SteadyRun PutSteadyRun(const EncodeTables& t, const EncodeTables::SteadyClass& s, const std::uint32_t* values,
                       std::uint32_t i, std::uint32_t count, std::uint8_t* out, std::uint64_t pending,
                       std::uint32_t carryBits)
{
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
        do {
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
        } while (i + 16 <= count);
        // A group with a value of another class, where the next is of the
        // class again (a counter that wraps, an outlier): a value a step, and
        // the run goes on behind it with the carry that leaves.
        if (!stepOver || i + 32 > count || !inClass(i + 16)) break;
        PutGroupEach(t, values, i, out, pending, carryBits);
        i += 16;
    }
    return {i, out, pending, carryBits};
}

// The class whose steady groups start at values[at], when the
// kSteadyLookAhead values from there on are all in it; nullptr if none.
// Out of line, as the run below: the kernel's loop keeps its registers
// (inlined, both made it keep more of them in memory, and data of other
// shapes 5% slower).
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
                                                    std::uint8_t* out, std::uint64_t pending, std::uint32_t carryBits)
{
    if (s.raw)
        return s.words > 8 ? PutSteadyRun<true, false, true>(t, s, values, i, count, out, pending, carryBits)
                           : PutSteadyRun<true, false, false>(t, s, values, i, count, out, pending, carryBits);
    if (s.length <= 16) return PutSteadyRun<false, true, false>(t, s, values, i, count, out, pending, carryBits);
    return s.words > 8 ? PutSteadyRun<false, false, true>(t, s, values, i, count, out, pending, carryBits)
                       : PutSteadyRun<false, false, false>(t, s, values, i, count, out, pending, carryBits);
}

}  // namespace

KernelStatus EncodeSmallCodesAvx512(EncodeArgs& a)
{
    const EncodeTables& t = *a.tables;
    const std::uint32_t* const values = a.values + a.done;
    const std::uint32_t count = SmallCodeCount(a);
    if (count == 0) return KernelStatus::HandOver;
    const bool tiny = t.tiny;
    const bool zeroRuns = t.zeroIsOneBit;
    SmallCodePacker p(a);
    const __m512i tinyOffset = _mm512_set1_epi32(static_cast<int>(kTinyOffset));
    const __m512i smallOffset = _mm512_set1_epi32(static_cast<int>(t.limit - 1));
    const __m512i smallSpan = _mm512_set1_epi32(static_cast<int>(2 * t.limit - 1));
    const __m512i tinySpan = _mm512_set1_epi32(static_cast<int>(kTinyCodes));
    const __m512i tinyLow = _mm512_loadu_si512(t.tinyCodes);
    const __m512i tinyHigh = _mm512_loadu_si512(t.tinyCodes + 16);
    const __m512i lengthMask = _mm512_set1_epi32(0xFF);
    const __m512i low32 = _mm512_set1_epi64(0xFFFFFFFF);
    const __m512i sixtyFour = _mm512_set1_epi64(64);
    const __m512i three = _mm512_set1_epi32(3);
    // Lanes 0, 2, 4, 6 and 1, 3, 5, 7 moved to the bottom: the first and the
    // second of each pair of neighbouring codes.
    const __m512i firsts = _mm512_setr_epi64(0, 2, 4, 6, 0, 0, 0, 0);
    const __m512i seconds = _mm512_setr_epi64(1, 3, 5, 7, 1, 1, 1, 1);
    // Codes right-aligned in 32-bit lanes, with their lengths, merged by
    // pairs, one in each 64-bit lane: the first code (the lane's low half)
    // above the second.
    auto mergePairs = [&](__m512i bits, __m512i length, __m512i& merged, __m512i& mergedLength) {
        merged = _mm512_or_si512(_mm512_sllv_epi64(_mm512_and_si512(bits, low32), _mm512_srli_epi64(length, 32)),
                                 _mm512_srli_epi64(bits, 32));
        mergedLength = _mm512_add_epi64(_mm512_and_si512(length, low32), _mm512_srli_epi64(length, 32));
    };
    // Neighbouring codes in 64-bit lanes merged, the first above the second,
    // into the lower half of the lanes.
    auto mergeNeighbours = [&](__m512i& merged, __m512i& mergedLength) {
        const __m512i secondLength = _mm512_permutexvar_epi64(seconds, mergedLength);
        mergedLength = _mm512_add_epi64(_mm512_permutexvar_epi64(firsts, mergedLength), secondLength);
        merged = _mm512_or_si512(_mm512_sllv_epi64(_mm512_permutexvar_epi64(firsts, merged), secondLength),
                                 _mm512_permutexvar_epi64(seconds, merged));
    };
    // Magnitudes below quarterLimit (none where it is 0) have codes of at
    // most kLongestQuarterCode bits that the lanes work out.
    const __m512i quarterLimit = _mm512_set1_epi32(static_cast<int>(t.quarterLimit));
    const __m512i classBases = _mm512_loadu_si512(t.classBases);
    const __m512i classPayloadBits = _mm512_loadu_si512(t.classPayloadBits);
    const __m512i classCodeBits = _mm512_loadu_si512(t.classCodeBits);
    const __m512i one = _mm512_set1_epi32(1);

    std::uint32_t i = 0;
    // Steady groups from values[i] on laid out whole, if a run starts there.
    auto steadyRun = [&]() {
        if (!t.steadyGroups) return false;
        const EncodeTables::SteadyClass* s = SteadyClassAt(t, values, i, count);
        if (s == nullptr) return false;
        std::uint8_t* const start = p.Position();
        const SteadyRun run = PutSteadyGroups(t, *s, values, i, count, start, p.Pending(), p.PendingBits());
        p.Skip(static_cast<std::uint32_t>(run.out - start), run.pending, run.pendingBits);
        i = run.next;
        return true;
    };
    while (i + 16 <= count) {
        const __m512i group = _mm512_loadu_si512(values + i);
        if (zeroRuns && _mm512_test_epi32_mask(group, group) == 0 && i + 64 <= count) {
            const __m512i rest = _mm512_or_si512(
                _mm512_or_si512(_mm512_loadu_si512(values + i + 16), _mm512_loadu_si512(values + i + 32)),
                _mm512_loadu_si512(values + i + 48));
            if (_mm512_test_epi32_mask(rest, rest) == 0) {
                p.PutOnes64();
                i += 64;
                continue;
            }
        }
        // Steady groups are looked for here and there (runs of one class
        // go on for a while): where the index passes a multiple of
        // kSteadyLookEvery, in steps of 16 here, of 64 in the stretches
        // below. Data with only short runs of one class pays next to
        // nothing for it and takes no branch it cannot predict (looking at
        // every group made walks 20% slower), and the loop keeps no more
        // state than it had (a variable for the next look cost data mixing
        // raw codes with short ones 5%, its registers being all in use).
        if (__builtin_expect(i % kSteadyLookEvery == 0, 0) && steadyRun()) continue;
        const __m512i index = _mm512_add_epi32(group, tinyOffset);
        if (!tiny || _mm512_cmpge_epu32_mask(index, tinySpan) != 0) {
            const __m512i magnitude = _mm512_abs_epi32(group);
            if (_mm512_cmpge_epu32_mask(magnitude, quarterLimit) == 0) {
                // Codes of at most 14 bits: each lane's class counted by the
                // boundaries below its magnitude, its code worked out as the
                // table's, four merged into one of at most 56 bits.
                __m512i k = _mm512_setzero_si512();
                for (std::uint32_t j = 0; j + 1 < t.quarterClasses; ++j)
                    k = _mm512_mask_add_epi32(
                        k, _mm512_cmpge_epu32_mask(magnitude, _mm512_set1_epi32(static_cast<int>(t.classLimits[j]))), k,
                        one);
                const __m512i base = _mm512_permutexvar_epi32(k, classBases);
                const __m512i length = _mm512_permutexvar_epi32(k, classCodeBits);
                const __m512i payload = _mm512_or_si512(_mm512_slli_epi32(_mm512_sub_epi32(magnitude, base), SignBits),
                                                        _mm512_srli_epi32(group, 31));
                const __m512i bits =
                    _mm512_or_si512(_mm512_sllv_epi32(one, _mm512_permutexvar_epi32(k, classPayloadBits)), payload);
                __m512i merged, mergedLength;
                mergePairs(bits, length, merged, mergedLength);
                mergeNeighbours(merged, mergedLength);
                alignas(64) std::uint64_t code[8];
                alignas(64) std::uint64_t codeLength[8];
                _mm512_store_si512(code, _mm512_sllv_epi64(merged, _mm512_sub_epi64(sixtyFour, mergedLength)));
                _mm512_store_si512(codeLength, mergedLength);
                for (std::uint32_t j = 0; j < 4; ++j) p.Put(code[j], codeLength[j]);
                i += 16;
                continue;
            }
            if (i % kSteadyLookEvery < kScalarStretch && steadyRun()) continue;
            if (i + kScalarStretch <= count) {
                // Raw codes in the stretch, counted four groups at once.
                std::uint32_t raws = 0;
                for (std::uint32_t j = 0; j < kScalarStretch; j += 16)
                    raws += static_cast<std::uint32_t>(__builtin_popcount(_mm512_cmpge_epu32_mask(
                        _mm512_add_epi32(_mm512_loadu_si512(values + i + j), smallOffset), smallSpan)));
                p.PutStretch(values, i, raws);
                i += kScalarStretch;
            } else {
                p.PutPairs(values, i, i + 16);
                i += 16;
            }
            continue;
        }
        const __m512i entry = _mm512_permutex2var_epi32(tinyLow, index, tinyHigh);
        const __m512i length = _mm512_and_si512(entry, lengthMask);
        const __m512i bits = _mm512_srli_epi32(entry, 8);
        __m512i merged, mergedLength;
        mergePairs(bits, length, merged, mergedLength);
        mergeNeighbours(merged, mergedLength);  // fours: at most 28 bits
        mergeNeighbours(merged, mergedLength);  // eights: at most 56 bits
        // Left-aligned, out of the vector unit without a round trip through
        // memory; the lengths as bytes of one register.
        if (_mm512_cmpgt_epu32_mask(length, three) == 0) {
            mergeNeighbours(merged, mergedLength);  // all sixteen: at most 48 bits
            const __m512i aligned = _mm512_sllv_epi64(merged, _mm512_sub_epi64(sixtyFour, mergedLength));
            p.Put(static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(aligned))),
                  static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(mergedLength))));
        } else {
            const __m512i aligned = _mm512_sllv_epi64(merged, _mm512_sub_epi64(sixtyFour, mergedLength));
            const __m128i two = _mm512_castsi512_si128(aligned);
            const __m128i twoLengths = _mm512_castsi512_si128(mergedLength);
            p.Put(static_cast<std::uint64_t>(_mm_cvtsi128_si64(two)),
                  static_cast<std::uint64_t>(_mm_cvtsi128_si64(twoLengths)));
            p.Put(static_cast<std::uint64_t>(_mm_extract_epi64(two, 1)),
                  static_cast<std::uint64_t>(_mm_extract_epi64(twoLengths, 1)));
        }
        i += 16;
    }
    p.PutPairs(values, i, count);
    p.HandBack(a, count);
    return KernelStatus::HandOver;
}

}  // namespace COMPRESS
}  // namespace QUOR
