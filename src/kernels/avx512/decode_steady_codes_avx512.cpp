// Decoding kernel for stretches of codes of one length, AVX-512: sixteen
// codes of up to 25 bits a step in 32-bit lanes, or two groups of eight
// longer ones (raw codes) in 64-bit lanes, each group from four 16-byte loads
// (steady_code_loop.h), every prefix checked in one compare, the running sum
// kept in a register. Built with the AVX-512 flags alone
// (cmake/instruction_sets.cmake); the run-time choice runs it only where the
// CPU has them.
//
// A new kernel gets a file of its own beside this one; registry.h tells where
// it is registered and how it is tested.
#include <immintrin.h>

// GCC 12 warns, wrongly, that the intrinsics' undefined source vectors may
// be used uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "kernels/registry.h"
#include "kernels/steady_code_loop.h"
#include "kernels/steady_group_layout.h"

namespace QUOR {
namespace COMPRESS {

namespace {

// A group's layout in the vector registers (steady_group_layout.h): its
// four quarters in one register, each lane's bytes gathered by one shuffle.
template <int kLaneBytes>
struct GroupLayout {
    GroupLayout(std::uint32_t s, std::uint32_t L)
    {
        const GroupBytes<kLaneBytes> g(s, L);
        for (std::uint32_t q = 0; q < 4; ++q) loadAt[q] = g.loadAt[q];
        reach = g.reach;
        shuffleBytes = _mm512_load_si512(g.shuffle);
        shiftBits = _mm512_load_si512(g.bits);
    }
    // The group's codes, each at the top of its lane.
    __m512i Codes(const std::uint8_t* p) const
    {
        __m512i bytes = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + loadAt[0])));
        bytes = _mm512_inserti32x4(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + loadAt[1])), 1);
        bytes = _mm512_inserti32x4(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + loadAt[2])), 2);
        bytes = _mm512_inserti32x4(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + loadAt[3])), 3);
        bytes = _mm512_shuffle_epi8(bytes, shuffleBytes);
        return kLaneBytes == 4 ? _mm512_sllv_epi32(bytes, shiftBits) : _mm512_sllv_epi64(bytes, shiftBits);
    }
    std::uint32_t loadAt[4];
    std::uint64_t reach;  // bytes a group reads from its first
    __m512i shuffleBytes, shiftBits;
};

struct Avx512Groups {
    template <bool kSum>
    static void Groups(const SteadyClass& c, const SteadyBounds& b, std::uint64_t& pos, std::uint32_t*& out,
                       std::uint32_t& total)
    {
        if (c.length <= 25 && !c.raw) return Narrow<kSum>(c, b, pos, out, total);
        SteadyBounds first = b;
        if (b.outEnd - out > kScalarBeforeWide) first.outEnd = out + kScalarBeforeWide;
        ScalarGroups::Groups<kSum>(c, first, pos, out, total);
        // On only where the scalar groups stopped at their count, not at a
        // code of another length or the bounds.
        if (first.outEnd != b.outEnd && b.outEnd - out >= 4 && first.outEnd - out < 4)
            Wide<kSum>(c, b, pos, out, total);
    }

    // Sixteen codes of up to 25 bits in 32-bit lanes.
    template <bool kSum>
    static void Narrow(const SteadyClass& c, const SteadyBounds& b, std::uint64_t& pos, std::uint32_t*& out,
                       std::uint32_t& total)
    {
        const std::uint32_t L = c.length;
        const GroupLayout<4> layout(static_cast<std::uint32_t>(pos & 7), L);
        const __m128i prefixShift = _mm_cvtsi32_si128(static_cast<int>(32 - c.prefix));
        const __m128i payloadShift = _mm_cvtsi32_si128(static_cast<int>(c.payloadShift - 32));
        const __m128i signShift = _mm_cvtsi32_si128(static_cast<int>(L - 1));
        const __m512i one = _mm512_set1_epi32(1);
        const __m512i mask = _mm512_set1_epi32(static_cast<int>(c.mask));
        const __m512i base = _mm512_set1_epi32(static_cast<int>(c.base));
        const bool sign = c.signTest != 0;
        __m512i carry = _mm512_set1_epi32(static_cast<int>(total));
        std::uint64_t at = pos >> 3;
        std::uint64_t groups = 0;
        while (b.outEnd - out >= 16 && at + layout.reach <= b.readLimit) {
            const __m512i codes = layout.Codes(b.stream + at);
            if (_mm512_cmpneq_epi32_mask(_mm512_srl_epi32(codes, prefixShift), one) != 0) break;
            __m512i v = _mm512_add_epi32(_mm512_and_si512(_mm512_srl_epi32(codes, payloadShift), mask), base);
            if (sign) {
                const __m512i negative = _mm512_srai_epi32(_mm512_sll_epi32(codes, signShift), 31);
                v = _mm512_sub_epi32(_mm512_xor_si512(v, negative), negative);
            }
            if (kSum) v = RunningSums16(v, carry);
            _mm512_storeu_si512(out, v);
            out += 16;
            at += 2 * L;
            ++groups;
        }
        pos += groups * 16 * L;
        if (kSum) total = static_cast<std::uint32_t>(_mm512_cvtsi512_si32(carry));
    }

    // Eight codes of up to 57 bits in 64-bit lanes, narrowed to 32-bit values.
    template <bool kSum>
    static void Wide(const SteadyClass& c, const SteadyBounds& b, std::uint64_t& pos, std::uint32_t*& out,
                     std::uint32_t& total)
    {
        const std::uint32_t L = c.length;
        const GroupLayout<8> layout(static_cast<std::uint32_t>(pos & 7), L);
        const __m128i prefixShift = _mm_cvtsi32_si128(static_cast<int>(64 - c.prefix));
        const __m128i payloadShift = _mm_cvtsi32_si128(static_cast<int>(c.payloadShift));
        const __m128i signShift = _mm_cvtsi32_si128(static_cast<int>(L - 1));
        const __m512i one = _mm512_set1_epi64(1);
        const __m512i mask = _mm512_set1_epi64(c.mask);
        const __m512i base = _mm512_set1_epi64(c.base);
        const bool sign = c.signTest != 0;
        const auto value = [&](const __m512i codes) {
            __m512i v = _mm512_add_epi64(_mm512_and_si512(_mm512_srl_epi64(codes, payloadShift), mask), base);
            if (sign) {
                const __m512i negative = _mm512_srai_epi64(_mm512_sll_epi64(codes, signShift), 63);
                v = _mm512_sub_epi64(_mm512_xor_si512(v, negative), negative);
            }
            return _mm512_cvtepi64_epi32(v);
        };
        std::uint64_t at = pos >> 3;
        std::uint64_t groups = 0;
        // Two groups a step while both hold, their sixteen values summed in
        // one register and stored at once: a group a step, its eight values
        // summed and stored alone, took random data 15 to 18% longer (the
        // loop's work a group, not the memory, sets the speed there).
        {
            __m512i carry16 = _mm512_set1_epi32(static_cast<int>(total));
            while (b.outEnd - out >= 16 && at + L + layout.reach <= b.readLimit) {
                const __m512i first = layout.Codes(b.stream + at);
                const __m512i second = layout.Codes(b.stream + at + L);
                if ((_mm512_cmpneq_epi64_mask(_mm512_srl_epi64(first, prefixShift), one) |
                     _mm512_cmpneq_epi64_mask(_mm512_srl_epi64(second, prefixShift), one)) != 0)
                    break;
                __m512i v = _mm512_inserti64x4(_mm512_castsi256_si512(value(first)), value(second), 1);
                if (kSum) v = RunningSums16(v, carry16);
                _mm512_storeu_si512(out, v);
                out += 16;
                at += 2 * L;
                groups += 2;
            }
            if (kSum) total = static_cast<std::uint32_t>(_mm512_cvtsi512_si32(carry16));
        }
        __m256i carry = _mm256_set1_epi32(static_cast<int>(total));
        while (b.outEnd - out >= 8 && at + layout.reach <= b.readLimit) {
            const __m512i codes = layout.Codes(b.stream + at);
            if (_mm512_cmpneq_epi64_mask(_mm512_srl_epi64(codes, prefixShift), one) != 0) break;
            __m256i values = value(codes);
            if (kSum) values = RunningSums8(values, carry);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), values);
            out += 8;
            at += L;
            ++groups;
        }
        pos += groups * 8 * L;
        if (kSum) total = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(carry));
    }
};

}  // namespace

KernelStatus DecodeSteadyCodesAvx512(DecodeArgs& args)
{
    return args.runningSum ? RunSteadyCodeLoop<true, Avx512Groups>(args)
                           : RunSteadyCodeLoop<false, Avx512Groups>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
