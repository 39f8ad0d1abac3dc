// The AVX-512 encoding kernel's ways for data that is not in steady groups
// (encode_small_codes_avx512.cpp runs those and calls this for the rest):
// the baseline kernel's pairs and table look-ups, plus a vector path for
// stretches of tiny differences
// (codes of at most 7 bits: steady counters, walks, runs of equal values).
// There sixteen codes come from one two-register permute of the tiny-code
// table (and a blend for the 33rd, 16, where the table starts at -16) and
// are merged in the vector registers into two codes of at most 56 bits (or
// one, when every code has at most 3 bits), so that the scalar
// packer, whose chain through accumulator and bit count sets the speed,
// takes one or two steps for sixteen values instead of eight. Groups of
// codes up to 14 bits have their codes worked out in the lanes from the
// classes and merged by fours: four steps for sixteen. A group with a
// longer code starts a stretch of four groups whose codes are worked out in
// the lanes and merged by pairs (and the pairs by twos where none is raw),
// each unit's place and first bits worked out in the lanes too (a prefix
// sum of the lengths), and stored as one 16-byte word a unit without a
// branch or a chain from one unit to the next; a stretch of raw codes alone
// goes as pairs through the scalar table
// (where the tables do not let the lanes work codes out, every stretch
// does, or a value a step). Runs of 64 zeros,
// where zero's code is one bit, are eight bytes of ones.
//
// Built with the AVX-512 flags only (cmake/instruction_sets.cmake) and run
// only where the processor and the operating system support them.

// GCC 12 warns, wrongly, that the intrinsics' undefined source vectors may
// be used uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstring>

#include "kernels/registry.h"
#include "kernels/small_code_packer.h"

namespace QUOR {
namespace COMPRESS {

KernelStatus EncodeOtherWaysAvx512(EncodeArgs& a)
{
    const EncodeTables& t = *a.tables;
    const std::uint32_t* const values = a.values + a.done;
    const std::uint32_t count = SmallCodeCount(a);
    if (count == 0) return KernelStatus::HandOver;
    const bool tiny = t.tiny;
    const bool zeroRuns = t.zeroIsOneBit;
    SmallCodePacker p(a);
    // Tiny differences from -16 where the table's code for it is short too
    // (the 32 codes of a two-register permute, and one more by a blend).
    const bool fromBelow = t.tinyFromBelow;
    const std::uint32_t* const tinyTable = t.tinyCodes + (fromBelow ? 0 : 1);
    const __m512i tinyOffset = _mm512_set1_epi32(static_cast<int>(kTinyOffset + (fromBelow ? 1 : 0)));
    const __m512i tinyTop = _mm512_set1_epi32(static_cast<int>(kTinyCodes));
    const __m512i tinyTopCode = _mm512_set1_epi32(static_cast<int>(fromBelow ? t.tinyCodes[kTinyCodes] : 0));
    const __m512i smallOffset = _mm512_set1_epi32(static_cast<int>(t.limit - 1));
    const __m512i smallSpan = _mm512_set1_epi32(static_cast<int>(2 * t.limit - 1));
    const __m512i tinySpan = _mm512_set1_epi32(static_cast<int>(kTinyCodes + (fromBelow ? 1 : 0)));
    const __m512i tinyLow = _mm512_loadu_si512(tinyTable);
    const __m512i tinyHigh = _mm512_loadu_si512(tinyTable + 16);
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

    // A stretch of kScalarStretch values with a code longer than the groups'
    // above, not all raw: every code worked out in the lanes
    // from its class (a raw one as the prefix's bit above the value's 32
    // bits), neighbours merged into pairs, and the pairs placed and stored
    // one 16-byte store each (below), which leaves neither the pairs' branch on raw
    // codes nor the table look-ups of a value a step. The caller leaves at
    // least kScalarStretch more values before count.
    const bool laneCodes = t.laneCodes;
    const bool lanesByFours = t.laneFours;
    const std::uint32_t floorsUsed = t.laneFloors;
    const bool byBits = t.laneByBits;
    const __m512i classByBits = _mm512_loadu_si512(t.laneClassByBits);
    const __m512i floorAbove = _mm512_loadu_si512(t.laneFloorAbove);
    // A float's exponent field for 1, less one: the subtraction in 16-bit
    // lanes saturates at 0, which is the length of 0 (its field is 0).
    const __m512i bitLengthBias = _mm512_set1_epi32(126);
    const __m512i fifteen = _mm512_set1_epi32(15);
    const __m512i lanesBase = _mm512_loadu_si512(t.laneBase);
    const __m512i lanesPrefixBit = _mm512_loadu_si512(t.lanePrefixBit);
    const __m512i lanesLength = _mm512_loadu_si512(t.laneLength);
    const __m512i rawFloor = _mm512_set1_epi32(static_cast<int>(t.limit));
    const __m512i rawBit = _mm512_set1_epi64(std::int64_t(1) << (96 - t.laneLength[t.laneFloors]));
    const __m512i fiftySix = _mm512_set1_epi64(56);
    const __m512i seven = _mm512_set1_epi64(7);
    const __m512i eight = _mm512_set1_epi64(8);
    // The first and second words of pairs 0 to 3, and of 4 to 7, interleaved.
    const __m512i lowerPairs = _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11);
    const __m512i upperPairs = _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15);
    const __m512i byteSwap = _mm512_broadcast_i32x4(_mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7));
    // The codes of sixteen values worked out in the lanes from their classes,
    // right-aligned in 32-bit lanes (a raw one as the value itself, raw
    // marking it), with their lengths.
    auto codesInLanes = [&](const __m512i group, __m512i& bits, __m512i& codeLength, __mmask16& raw) {
        const __m512i magnitude = _mm512_abs_epi32(group);
        __m512i k;
        if (byBits) {
            // The bit length from the exponent of the magnitude as a
            // float, rounded toward zero so that it never reaches the
            // next power of two: 127 + b - 1 for length b, 0 for 0.
            const __m512i exponent = _mm512_srli_epi32(
                _mm512_castps_si512(_mm512_cvt_roundepu32_ps(magnitude, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)), 23);
            const __m512i length = _mm512_min_epu32(_mm512_subs_epu16(exponent, bitLengthBias), fifteen);
            k = _mm512_permutexvar_epi32(length, classByBits);
            k = _mm512_mask_add_epi32(k, _mm512_cmpge_epu32_mask(magnitude, _mm512_permutexvar_epi32(length, floorAbove)),
                                      k, one);
        } else {
            k = _mm512_setzero_si512();
            for (std::uint32_t j = 0; j < floorsUsed; ++j)
                k = _mm512_mask_add_epi32(
                    k, _mm512_cmpge_epu32_mask(magnitude, _mm512_set1_epi32(static_cast<int>(t.classFloors[j]))), k, one);
        }
        raw = _mm512_cmpge_epu32_mask(magnitude, rawFloor);
        const __m512i payload =
            _mm512_or_si512(_mm512_slli_epi32(_mm512_sub_epi32(magnitude, _mm512_permutexvar_epi32(k, lanesBase)), SignBits),
                            _mm512_srli_epi32(group, 31));
        bits = _mm512_mask_mov_epi32(_mm512_or_si512(payload, _mm512_permutexvar_epi32(k, lanesPrefixBit)), raw, group);
        codeLength = _mm512_permutexvar_epi32(k, lanesLength);
    };
    // Units of neighbouring codes (pairs, or fours), each given as its top 64
    // bits (high), its bits from the 57th on left-aligned (low; a unit has
    // at most 82 bits), its length and its last bits right-aligned (tail;
    // only the lowest 7 count, and a unit has 2 bits at least), placed after
    // the packer's bits and stored, one 16-byte store a unit.
    //
    // Each unit's place is worked out in the lanes from the lengths before
    // it (a prefix sum), and the bits of its first byte that come before
    // it, the pending ones: the last (place mod 8) bits of the stream so
    // far, from a prefix scan of the units' last 7 bits (each unit shifts
    // the 7 bits before it up by its length and puts its own below, so that
    // a unit shorter than the bits pending after it passes on some of the
    // bits before it). The units' words are then complete and stored in
    // order, each store overwriting the bytes past the last one's bits, with
    // no chain from one unit to the next. Each unit's two words side by
    // side, stored as one.
    auto placeUnits = [&](const std::uint64_t* high, const std::uint64_t* low, const std::uint64_t* unitLength,
                          const std::uint64_t* unitTail, std::uint32_t units) {
        alignas(64) std::uint64_t words[kScalarStretch];
        alignas(64) std::uint64_t offset[kScalarStretch / 2];
        const __m512i zero = _mm512_setzero_si512();
        const std::uint32_t pendingBits = p.PendingBits();
        __m512i place = _mm512_set1_epi64(pendingBits);
        // The stream's last bits before the next unit, right-aligned.
        __m512i tail = _mm512_set1_epi64(
            pendingBits == 0 ? 0 : static_cast<long long>(p.Pending() >> (64 - pendingBits)));
        for (std::uint32_t q = 0; q < units; q += 8) {
            const __m512i h = _mm512_load_si512(high + q);
            const __m512i l = _mm512_load_si512(low + q);
            const __m512i length = _mm512_load_si512(unitLength + q);
            __m512i sum = _mm512_add_epi64(length, _mm512_alignr_epi64(length, zero, 7));
            sum = _mm512_add_epi64(sum, _mm512_alignr_epi64(sum, zero, 6));
            sum = _mm512_add_epi64(sum, _mm512_alignr_epi64(sum, zero, 4));
            const __m512i end = _mm512_add_epi64(sum, place);
            const __m512i start = _mm512_sub_epi64(end, length);
            place = _mm512_permutexvar_epi64(seven, end);
            // The last 7 bits of units j - 1 to j together, then of j - 3 to
            // j (four units of 2 bits or more hold more than 7, and units
            // before them cannot reach past them); lanes before the block
            // count as no bits and no length.
            __m512i tails = _mm512_load_si512(unitTail + q);
            tails = _mm512_or_si512(_mm512_sllv_epi64(_mm512_alignr_epi64(tails, zero, 7), length), tails);
            const __m512i twoLengths = _mm512_add_epi64(length, _mm512_alignr_epi64(length, zero, 7));
            tails = _mm512_or_si512(_mm512_sllv_epi64(_mm512_alignr_epi64(tails, zero, 6), twoLengths), tails);
            // After the block's units up to j (sum bits), and before unit j.
            const __m512i tailAfter = _mm512_or_si512(_mm512_sllv_epi64(tail, sum), tails);
            const __m512i tailBefore = _mm512_alignr_epi64(tailAfter, tail, 7);
            tail = _mm512_permutexvar_epi64(seven, tailAfter);
            const __m512i used = _mm512_and_si512(start, seven);
            const __m512i pending = _mm512_sllv_epi64(tailBefore, _mm512_sub_epi64(sixtyFour, used));
            const __m512i first = _mm512_or_si512(pending, _mm512_srlv_epi64(h, used));
            const __m512i firstBytes = _mm512_shuffle_epi8(first, byteSwap);
            const __m512i secondBytes =
                _mm512_shuffle_epi8(_mm512_sllv_epi64(l, _mm512_sub_epi64(eight, used)), byteSwap);
            _mm512_store_si512(words + 2 * q, _mm512_permutex2var_epi64(firstBytes, lowerPairs, secondBytes));
            _mm512_store_si512(words + 2 * q + 8, _mm512_permutex2var_epi64(firstBytes, upperPairs, secondBytes));
            _mm512_store_si512(offset + q, _mm512_srli_epi64(start, 3));
        }
        const std::uint64_t bits = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(place)));
        const std::uint32_t left = static_cast<std::uint32_t>(bits & 7);
        std::uint8_t* const out = p.Position();
        // Unrolled by fours: a load of the place, a load and a store a unit.
        // Wholly unrolled, each unit's place and words went from the
        // registers to its store, and stretches went 3 to 5% faster, but
        // the kernel's code grew by a fifth and its loop for tiny codes went
        // 2 to 5% slower (walks with steps up to 2^4, gray images).
#pragma GCC unroll 4
        for (std::uint32_t j = 0; j < units; ++j) std::memcpy(out + offset[j], &words[2 * j], 16);
        const std::uint64_t lastBits = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(tail)));
        const std::uint64_t pending = left == 0 ? 0 : lastBits << (64 - left);
        p.Skip(static_cast<std::uint32_t>(bits >> 3), pending, left);
    };
    // A stretch with a raw code, not all raw: neighbouring codes merged into
    // pairs of up to 82 bits (two raw codes).
    auto putMixedStretch = [&](std::uint32_t from) {
        alignas(64) std::uint64_t high[kScalarStretch / 2];
        alignas(64) std::uint64_t low[kScalarStretch / 2];
        alignas(64) std::uint64_t pairLength[kScalarStretch / 2];
        alignas(64) std::uint64_t pairTail[kScalarStretch / 2];
        for (std::uint32_t g = 0; g < kScalarStretch; g += 16) {
            const __m512i group = _mm512_loadu_si512(values + from + g);
            __m512i bits, codeLength;
            __mmask16 raw;
            codesInLanes(group, bits, codeLength, raw);
            const __m512i firstLength = _mm512_and_si512(codeLength, low32);
            const __m512i secondLength = _mm512_srli_epi64(codeLength, 32);
            __m512i first = _mm512_sllv_epi64(_mm512_and_si512(bits, low32), _mm512_sub_epi64(sixtyFour, firstLength));
            __m512i second = _mm512_sllv_epi64(_mm512_srli_epi64(bits, 32), _mm512_sub_epi64(sixtyFour, secondLength));
            first = _mm512_mask_or_epi64(first, static_cast<__mmask8>(_pext_u32(raw, 0x5555)), first, rawBit);
            second = _mm512_mask_or_epi64(second, static_cast<__mmask8>(_pext_u32(raw, 0xAAAA)), second, rawBit);
            _mm512_store_si512(high + g / 2, _mm512_or_si512(first, _mm512_srlv_epi64(second, firstLength)));
            _mm512_store_si512(low + g / 2, _mm512_sllv_epi64(second, _mm512_sub_epi64(fiftySix, firstLength)));
            _mm512_store_si512(pairLength + g / 2, _mm512_add_epi64(firstLength, secondLength));
            // The pair's last bits, right-aligned: the second code's, the
            // first's above them (a raw code's last 32 are its value). Only
            // the lowest 7 count. Bits above them are left standing, here
            // and in the scan: only left shifts follow, and the one that
            // places the pending bits drops them.
            _mm512_store_si512(pairTail + g / 2, _mm512_or_si512(_mm512_sllv_epi64(bits, secondLength),
                                                                 _mm512_srli_epi64(bits, 32)));
        }
        placeUnits(high, low, pairLength, pairTail, kScalarStretch / 2);
    };
    // A stretch without a raw code, where no code but a raw one is longer
    // than kLongestFourCode bits (laneFours): the codes merged by pairs in
    // the lanes (at most 56 bits, right-aligned) and the pairs by twos into
    // fours (at most 112 bits), placed as the mixed stretches' pairs are:
    // half as many units to place and store.
    const __m512i evenPairs = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    const __m512i oddPairs = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    auto putStretchByFours = [&](std::uint32_t from) {
        alignas(64) std::uint64_t high[kScalarStretch / 4];
        alignas(64) std::uint64_t low[kScalarStretch / 4];
        alignas(64) std::uint64_t fourLength[kScalarStretch / 4];
        alignas(64) std::uint64_t fourTail[kScalarStretch / 4];
        for (std::uint32_t g = 0; g < kScalarStretch; g += 32) {
            __m512i bits, codeLength, pairs[2], pairLengths[2];
            __mmask16 raw;
            for (int h = 0; h < 2; ++h) {
                codesInLanes(_mm512_loadu_si512(values + from + g + 16 * h), bits, codeLength, raw);
                mergePairs(bits, codeLength, pairs[h], pairLengths[h]);
            }
            const __m512i firstPair = _mm512_permutex2var_epi64(pairs[0], evenPairs, pairs[1]);
            const __m512i secondPair = _mm512_permutex2var_epi64(pairs[0], oddPairs, pairs[1]);
            const __m512i firstLength = _mm512_permutex2var_epi64(pairLengths[0], evenPairs, pairLengths[1]);
            const __m512i secondLength = _mm512_permutex2var_epi64(pairLengths[0], oddPairs, pairLengths[1]);
            const __m512i first = _mm512_sllv_epi64(firstPair, _mm512_sub_epi64(sixtyFour, firstLength));
            const __m512i second = _mm512_sllv_epi64(secondPair, _mm512_sub_epi64(sixtyFour, secondLength));
            _mm512_store_si512(high + g / 4, _mm512_or_si512(first, _mm512_srlv_epi64(second, firstLength)));
            _mm512_store_si512(low + g / 4, _mm512_sllv_epi64(second, _mm512_sub_epi64(fiftySix, firstLength)));
            _mm512_store_si512(fourLength + g / 4, _mm512_add_epi64(firstLength, secondLength));
            _mm512_store_si512(fourTail + g / 4,
                               _mm512_or_si512(_mm512_sllv_epi64(firstPair, secondLength), secondPair));
        }
        placeUnits(high, low, fourLength, fourTail, kScalarStretch / 4);
    };

    InputAhead ahead = a.ahead;
    std::uint32_t i = 0;
    while (i + 16 <= count) {
        ahead.Reach(values + i);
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
                        k, _mm512_cmpge_epu32_mask(magnitude, _mm512_set1_epi32(static_cast<int>(t.classLimits[j]))), k, one);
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
            if (i + kScalarStretch <= count) {
                // The stretch's raw codes, four groups at once: where the
                // lanes may take it, whether every code is raw (then the
                // pairs' branch is always right) or none, else how many.
                auto rawsIn = [&](std::uint32_t j) {
                    return _mm512_cmpge_epu32_mask(_mm512_add_epi32(_mm512_loadu_si512(values + i + j), smallOffset),
                                                   smallSpan);
                };
                if (laneCodes && i + 2 * kScalarStretch <= count) {
                    const __mmask16 r0 = rawsIn(0), r1 = rawsIn(16), r2 = rawsIn(32), r3 = rawsIn(48);
                    if ((r0 & r1 & r2 & r3) == 0xFFFF)
                        p.PutPairs(values, i, i + kScalarStretch);
                    else if (lanesByFours && (r0 | r1 | r2 | r3) == 0)
                        putStretchByFours(i);
                    else
                        putMixedStretch(i);
                } else {
                    std::uint32_t raws = 0;
                    for (std::uint32_t j = 0; j < kScalarStretch; j += 16)
                        raws += static_cast<std::uint32_t>(__builtin_popcount(rawsIn(j)));
                    p.PutStretch(values, i, raws);
                }
                i += kScalarStretch;
            } else {
                p.PutPairs(values, i, i + 16);
                i += 16;
            }
            continue;
        }
        const __m512i entry = _mm512_mask_mov_epi32(_mm512_permutex2var_epi32(tinyLow, index, tinyHigh),
                                                    _mm512_cmpeq_epi32_mask(index, tinyTop), tinyTopCode);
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
    a.ahead = ahead;
    return KernelStatus::HandOver;
}

}  // namespace COMPRESS
}  // namespace QUOR
