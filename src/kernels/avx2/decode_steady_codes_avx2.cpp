// Decoding kernel for stretches of codes of one length, AVX2: eight codes of
// up to 25 bits a step from two 16-byte loads (steady_code_loop.h), every
// prefix checked in one compare; eight longer ones (raw codes) a step in the
// 64-bit lanes of two registers, from four 16-byte loads. Built with the AVX2
// flags alone (cmake/instruction_sets.cmake); the run-time choice runs it
// only where the CPU has them.
//
// A new kernel gets a file of its own beside this one; registry.h tells where
// it is registered and how it is tested.
#include <immintrin.h>

#include "kernels/registry.h"
#include "kernels/steady_code_loop.h"
#include "kernels/steady_group_layout.h"

namespace QUOR {
namespace COMPRESS {

namespace {

// Eight codes of length L start at bits s + i * L from a group's first byte
// (s, below 8, the group's first bit in that byte), and the next group
// L bytes further on with the same s, so that one set of shuffles and
// shifts serves a whole run. Codes 0 to 3 come from the 16 bytes at the
// group's first byte, codes 4 to 7 from the 16 at byte high; each lane
// gathers the 4 bytes its code starts in, most significant first, and
// shifts the code to its top.
struct Avx2Groups {
    template <bool kSum>
    static void Groups(const SteadyClass& c, const SteadyBounds& b, std::uint64_t& pos, std::uint32_t*& out,
                       std::uint32_t& total)
    {
        const std::uint32_t L = c.length;
        if (c.raw || L > 25) {
            SteadyBounds first = b;
            if (b.outEnd - out > kScalarBeforeWide) first.outEnd = out + kScalarBeforeWide;
            ScalarGroups::Groups<kSum>(c, first, pos, out, total);
            // On only where the scalar groups stopped at their count, not at
            // a code of another length or the bounds.
            if (first.outEnd != b.outEnd && b.outEnd - out >= 4 && first.outEnd - out < 4)
                Wide<kSum>(c, b, pos, out, total);
            return;
        }
        const std::uint32_t s = static_cast<std::uint32_t>(pos & 7);
        const std::uint32_t high = (s + 4 * L) >> 3;
        alignas(32) std::uint8_t shuffle[32];
        alignas(32) std::uint32_t shifts[8];
        for (std::uint32_t i = 0; i < 8; ++i) {
            const std::uint32_t bit = s + i * L - (i < 4 ? 0 : 8 * high);
            for (std::uint32_t k = 0; k < 4; ++k) shuffle[4 * i + k] = static_cast<std::uint8_t>((bit >> 3) + 3 - k);
            shifts[i] = bit & 7;
        }
        const __m256i shuffleBytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(shuffle));
        const __m256i shiftBits = _mm256_load_si256(reinterpret_cast<const __m256i*>(shifts));
        const __m128i prefixShift = _mm_cvtsi32_si128(static_cast<int>(32 - c.prefix));
        const __m128i payloadShift = _mm_cvtsi32_si128(static_cast<int>(c.payloadShift - 32));
        const __m128i signShift = _mm_cvtsi32_si128(static_cast<int>(L - 1));
        const __m256i one = _mm256_set1_epi32(1);
        const __m256i mask = _mm256_set1_epi32(static_cast<int>(c.mask));
        const __m256i base = _mm256_set1_epi32(static_cast<int>(c.base));
        const bool sign = c.signTest != 0;
        __m256i carry = _mm256_set1_epi32(static_cast<int>(total));
        // A group reads the bytes from its first to its first + high + 16.
        std::uint64_t at = pos >> 3;
        const std::uint64_t reach = high + 16;
        std::uint64_t groups = 0;
        while (b.outEnd - out >= 8 && at + reach <= b.readLimit) {
            const std::uint8_t* const p = b.stream + at;
            const __m256i bytes = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + high)), 1);
            const __m256i codes = _mm256_sllv_epi32(_mm256_shuffle_epi8(bytes, shuffleBytes), shiftBits);
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_srl_epi32(codes, prefixShift), one)) != -1) break;
            __m256i v = _mm256_add_epi32(_mm256_and_si256(_mm256_srl_epi32(codes, payloadShift), mask), base);
            if (sign) {
                const __m256i negative = _mm256_srai_epi32(_mm256_sll_epi32(codes, signShift), 31);
                v = _mm256_sub_epi32(_mm256_xor_si256(v, negative), negative);
            }
            if (kSum) v = RunningSums8(v, carry);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
            out += 8;
            at += L;
            ++groups;
        }
        pos += groups * 8 * L;
        if (kSum) total = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(carry));
    }

    // Eight codes of 26 to 57 bits (raw ones) a step in the 64-bit lanes of
    // two registers, a quarter of the group (two codes) from each 16-byte
    // load, narrowed to 32-bit values. Scalar, four at a time, random data
    // took some 24 instructions a value.
    template <bool kSum>
    static void Wide(const SteadyClass& c, const SteadyBounds& b, std::uint64_t& pos, std::uint32_t*& out,
                     std::uint32_t& total)
    {
        const std::uint32_t L = c.length;
        const GroupBytes<8> g(static_cast<std::uint32_t>(pos & 7), L);
        const __m256i shuffleLow = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.shuffle));
        const __m256i shuffleHigh = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.shuffle + 32));
        const __m256i shiftLow = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.bits));
        const __m256i shiftHigh = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.bits + 4));
        const __m128i prefixShift = _mm_cvtsi32_si128(static_cast<int>(64 - c.prefix));
        const __m128i payloadShift = _mm_cvtsi32_si128(static_cast<int>(c.payloadShift));
        const __m128i signShift = _mm_cvtsi32_si128(static_cast<int>(L - 1));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i one = _mm256_set1_epi64x(1);
        const __m256i mask = _mm256_set1_epi64x(c.mask);
        const __m256i base = _mm256_set1_epi64x(c.base);
        // The low halves of the 64-bit lanes: those of the first register
        // to lanes 0 to 3, of the second to lanes 4 to 7.
        const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
        const bool sign = c.signTest != 0;
        const auto codes = [&](const std::uint8_t* p, std::uint32_t first, std::uint32_t second,
                               const __m256i shuffle, const __m256i shift) {
            const __m256i bytes = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + first))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + second)), 1);
            return _mm256_sllv_epi64(_mm256_shuffle_epi8(bytes, shuffle), shift);
        };
        const auto values = [&](const __m256i codes) {
            __m256i v = _mm256_add_epi64(_mm256_and_si256(_mm256_srl_epi64(codes, payloadShift), mask), base);
            if (sign) {
                const __m256i negative = _mm256_cmpgt_epi64(zero, _mm256_sll_epi64(codes, signShift));
                v = _mm256_sub_epi64(_mm256_xor_si256(v, negative), negative);
            }
            return _mm256_permutevar8x32_epi32(v, lowHalves);
        };
        __m256i carry = _mm256_set1_epi32(static_cast<int>(total));
        std::uint64_t at = pos >> 3;
        std::uint64_t groups = 0;
        while (b.outEnd - out >= 8 && at + g.reach <= b.readLimit) {
            const std::uint8_t* const p = b.stream + at;
            const __m256i low = codes(p, g.loadAt[0], g.loadAt[1], shuffleLow, shiftLow);
            const __m256i high = codes(p, g.loadAt[2], g.loadAt[3], shuffleHigh, shiftHigh);
            const __m256i held = _mm256_and_si256(_mm256_cmpeq_epi64(_mm256_srl_epi64(low, prefixShift), one),
                                                  _mm256_cmpeq_epi64(_mm256_srl_epi64(high, prefixShift), one));
            if (_mm256_movemask_epi8(held) != -1) break;
            __m256i v = _mm256_blend_epi32(values(low), values(high), 0xF0);
            if (kSum) v = RunningSums8(v, carry);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
            out += 8;
            at += L;
            ++groups;
        }
        pos += groups * 8 * L;
        if (kSum) total = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(carry));
    }
};

}  // namespace

KernelStatus DecodeSteadyCodesAvx2(DecodeArgs& args)
{
    return args.runningSum ? RunSteadyCodeLoop<true, Avx2Groups>(args) : RunSteadyCodeLoop<false, Avx2Groups>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
