// Decoding kernel for stretches that mix raw codes with shorter ones,
// AVX-512: where codes of one length run with an odd code among them (7-bit
// codes with a raw one in ten), a pass reads sixteen codes as if all had
// the length of the first, keeps those up to the first whose prefix fails,
// and takes the odd code there alone; two walks side by side (two_walks.h),
// since each pass waits on the one before through its loads. Built with the
// AVX-512 flags alone (cmake/instruction_sets.cmake); the run-time choice
// runs it only where the CPU has them.
//
// A new kernel gets a file of its own beside this one; registry.h tells where
// it is registered and how it is tested.
#include <immintrin.h>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "kernels/registry.h"
#include "kernels/steady_group_layout.h"
#include "kernels/two_walks.h"

namespace QUOR {
namespace COMPRESS {

namespace {

// Codes up to this long go sixteen to a register, a 32-bit lane each (a
// code's first bit is one of the 8 of a byte).
constexpr std::uint32_t kLongestLaneCode = 25;
// Prefixes a run may have: 1 to kPrefixPeekBits bits.
constexpr std::uint32_t kRunPrefixes = kPrefixPeekBits;

// Where sixteen codes of one class lie in the bytes from the one the first
// starts in, for each bit that first code may start at.
struct RunLayout {
    alignas(64) std::uint8_t shuffle[64];
    alignas(64) std::uint32_t bits[16];
    std::uint32_t loadAt[4];
};

struct RunClass {
    std::uint32_t length = 0;
    std::uint32_t prefixShift = 0, payloadShift = 0, signShift = 0;
    std::uint32_t mask = 0, base = 0, signMask = 0;
    RunLayout at[8];
};

// Every class of the table whose codes fit a lane, by the length of its
// prefix less one (the count of leading zeros of a window at its code).
struct RunClasses {
    explicit RunClasses(const TopBitSteps& steps)
    {
        for (std::uint32_t zeros = 0; zeros <= kRunPrefixes; ++zeros) {
            const std::uint32_t top = 63 - zeros;
            const std::uint32_t length = zeros < kRunPrefixes ? steps.length[top] : kHandOverLength;
            RunClass& c = of[zeros];
            // A row whose lanes all fail (lane 0 would need 31 zeros and a
            // one), its loads those of 1-bit codes.
            c.prefixShift = 0;
            Lay(c, 1);
            if (length == kHandOverLength || length > kLongestLaneCode || length <= zeros) continue;
            c.length = length;
            c.prefixShift = 32 - (zeros + 1);
            c.payloadShift = steps.payloadShift[top] - 32;
            c.mask = steps.mask[top];
            c.base = steps.base[top];
            c.signShift = length - 1;
            c.signMask = steps.signTest[top] != 0 ? ~0u : 0u;
            Lay(c, length);
        }
    }
    static void Lay(RunClass& c, std::uint32_t length)
    {
        for (std::uint32_t s = 0; s < 8; ++s) {
            const GroupBytes<4> g(s, length);
            for (std::uint32_t q = 0; q < 4; ++q) c.at[s].loadAt[q] = g.loadAt[q];
            for (std::uint32_t i = 0; i < 64; ++i) c.at[s].shuffle[i] = g.shuffle[i];
            for (std::uint32_t i = 0; i < 16; ++i) c.at[s].bits[i] = g.bits[i];
        }
    }
    // and a last row for every other first code, whose lanes all fail.
    RunClass of[kRunPrefixes + 1];
};

// The pass: sixteen codes of the first one's class, checked at once, up to
// the first of another class, which is taken alone (OneLongCode's step).
struct RunWithOddCode {
    static constexpr std::ptrdiff_t kSlots = 17;
    static constexpr std::ptrdiff_t kMostBytes = 8;
    static constexpr std::uint64_t kMostBits = 16 * kLongestLaneCode + 64;

    const RunClasses* classes = nullptr;
    const std::uint8_t* end = nullptr;         // the stream's read limit
    const std::uint8_t* lastRefill = nullptr;  // the last byte a refill may load 8 from

    static std::uint64_t Packed(const DecodeTables& tables) { return tables.packedLongLengths; }

    template <bool kSum>
    std::ptrdiff_t Take(Walk& w, const TopBitSteps& steps, std::uint64_t packed, std::uint32_t* slot)
    {
        const std::uint8_t* const at = w.p - ((w.count + 7) >> 3);
        if (at + 64 > end) {
            if (w.p > lastRefill) return 0;
            return TakeLongCode<kSum>(w, steps, packed, slot) ? 1 : 0;
        }
        // A first code that is not of a run's class (a raw one, or a prefix
        // no class has) finds a row whose lanes all fail: no branch on it.
        const std::uint64_t zeros = _lzcnt_u64(w.window);
        const RunClass& c = classes->of[zeros < kRunPrefixes ? zeros : kRunPrefixes];
        const std::uint32_t first = (0u - w.count) & 7;
        const RunLayout& l = c.at[first];
        __m512i bytes = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + l.loadAt[0])));
        bytes = _mm512_inserti32x4(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + l.loadAt[1])), 1);
        bytes = _mm512_inserti32x4(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + l.loadAt[2])), 2);
        bytes = _mm512_inserti32x4(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + l.loadAt[3])), 3);
        bytes = _mm512_shuffle_epi8(bytes, _mm512_load_si512(l.shuffle));
        const __m512i codes = _mm512_sllv_epi32(bytes, _mm512_load_si512(l.bits));
        const __mmask16 holds = _mm512_cmpeq_epi32_mask(
            _mm512_srl_epi32(codes, _mm_cvtsi32_si128(static_cast<int>(c.prefixShift))), _mm512_set1_epi32(1));
        const std::uint32_t n = _tzcnt_u32(~static_cast<std::uint32_t>(holds));
        const __mmask16 taken = static_cast<__mmask16>(_bzhi_u32(~0u, n));
        __m512i v = _mm512_add_epi32(
            _mm512_and_si512(_mm512_srl_epi32(codes, _mm_cvtsi32_si128(static_cast<int>(c.payloadShift))),
                             _mm512_set1_epi32(static_cast<int>(c.mask))),
            _mm512_set1_epi32(static_cast<int>(c.base)));
        const __m512i negative =
            _mm512_and_si512(_mm512_srai_epi32(_mm512_sll_epi32(codes, _mm_cvtsi32_si128(static_cast<int>(c.signShift))), 31),
                             _mm512_set1_epi32(static_cast<int>(c.signMask)));
        v = _mm512_maskz_sub_epi32(taken, _mm512_xor_si512(v, negative), negative);
        if (kSum) {
            // The lanes past the codes taken hold 0: the last lane's sum is
            // the running sum after them.
            __m512i carry = _mm512_set1_epi32(static_cast<int>(w.total));
            v = RunningSums16(v, carry);
            w.total = static_cast<std::uint32_t>(_mm512_cvtsi512_si32(carry));
        }
        // Only the codes taken: a slot past them is the next code's, or
        // left as it was where the stream ends or breaks there.
        _mm512_mask_storeu_epi32(slot, taken, v);
        const std::uint32_t bit = first + n * c.length;
        w.p = at + (bit >> 3);
        w.window = LoadBigEndian64(w.p) << (bit & 7);
        w.count = kWindowBits - (bit & 7);
        w.p += 7;
        // The code after them, whatever its class, alone: no branch on
        // whether the run went on past the sixteen.
        return TakeLongCode<kSum>(w, steps, packed, slot + n) ? n + 1 : n;
    }
};

}  // namespace

KernelStatus DecodeLongCodesAvx512(DecodeArgs& args)
{
    if (args.readLimit < 8) return KernelStatus::HandOver;
    const RunClasses classes(args.tables->topBitSteps);
    RunWithOddCode pass;
    pass.classes = &classes;
    pass.end = args.stream + args.readLimit;
    pass.lastRefill = pass.end - 8;
    return args.runningSum ? RunTwoWalks<true, RunWithOddCode>(args, pass)
                           : RunTwoWalks<false, RunWithOddCode>(args, pass);
}

}  // namespace COMPRESS
}  // namespace QUOR
