// The step the mixed-code and medium-code decoding kernels share: one code
// a step without a branch on its class, kCodes codes a refill of the window.
// The medium-code kernels run it as one walk, four codes a refill
// (RunMixedCodeLoop); the mixed-code ones as two walks side by side, two
// codes a refill (TwoMixedCodes, two_walks.h). In kernels/; included by the
// medium- and mixed-code kernels' files alone (baseline/ and avx2/).
//
// A step finds the next code's length from the highest one bit of the window
// and a register of packed lengths, and its value from one shift of the
// window and four look-ups by that bit's index. The window's chain of
// dependent steps (index, length, shift) is four instructions a code; the
// rest runs beside it. Refilling after every kCodes codes instead of every
// code saves instructions while the codes are short enough that kCodes of
// them fit a refilled window; where they are not, the check before each
// code after the first goes to the next refill early, a branch that costs a
// misprediction each time it does, so that a loop of more than two codes a
// refill gives up after kEarlyRefillsAllowed of them.
//
// Everything here has internal linkage, so that each kernel file keeps its
// own copy, built with its own flags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/bit_access.h"
#include "decode_tables.h"
#include "decode_window.h"
#include "two_walks.h"



namespace QUOR {
namespace COMPRESS {
namespace {

// A loop taking more than two codes a refill stops after this many early
// refills in one run: the codes are then too long for it, and the decoder
// gives the rest of the segment to the mixed-code kernel.
constexpr std::uint32_t kEarlyRefillsAllowed = 32;

// The length word of the code at the top of the window (its low byte the
// length counted; the bits above do not count in a shift by it), and the
// index of the window's highest one bit. A window below 2^56 starts with a
// prefix of 9 bits or more, whose length packed does not hold: the table
// gives it (kHandOverLength from the prefix 10 on), a branch rarely taken
// but on raw codes.
inline std::uint64_t MixedLengthAt(std::uint64_t window, const TopBitSteps& steps, std::uint64_t packed,
                                   std::uint64_t& top)
{
    if (window < (std::uint64_t(1) << 56)) {
        top = window >> 55 != 0 ? 55 : 0;
        return steps.length[top];
    }
    return ByteAtTopBitOf(packed, window, top);
}

// The value of the code at the top of the window, by four look-ups by the
// index of its highest one bit.
inline std::uint32_t ValueAtTop(std::uint64_t window, const TopBitSteps& steps, std::uint64_t top)
{
    const std::uint32_t value =
        (static_cast<std::uint32_t>(window >> steps.payloadShift[top]) & steps.mask[top]) + steps.base[top];
    return (window & steps.signTest[top]) != 0 ? 0u - value : value;
}

// The mixed-code kernel's pass for two walks side by side (two_walks.h): a
// refill and two codes, the second only while it and the next code's
// prefix fit what is left.
struct TwoMixedCodes {
    static constexpr std::ptrdiff_t kSlots = 2;
    static std::uint64_t Packed(const DecodeTables& tables) { return tables.packedLengths; }
    template <bool kSum>
    static std::ptrdiff_t Take(Walk& w, const TopBitSteps& steps, std::uint64_t packed, std::uint32_t* slot)
    {
        std::uint64_t top = 0;
        std::uint64_t length = MixedLengthAt(w.window, steps, packed, top);
        std::uint32_t bits8 = static_cast<std::uint8_t>(length);
        w.window |= LoadBigEndian64(w.p) >> w.count;
        w.p += (63 - w.count) >> 3;
        w.count |= kWindowBits;
        if (bits8 > w.count) return 0;
        std::uint32_t value = ValueAtTop(w.window, steps, top);
        slot[0] = kSum ? (w.total += value) : value;
        w.window <<= (length & 63);
        w.count -= bits8;
        length = MixedLengthAt(w.window, steps, packed, top);
        bits8 = static_cast<std::uint8_t>(length);
        if (bits8 + kPrefixPeekBits > w.count) return 1;
        value = ValueAtTop(w.window, steps, top);
        slot[1] = kSum ? (w.total += value) : value;
        w.window <<= (length & 63);
        w.count -= bits8;
        return 2;
    }
};

// With kLongCodes every code's length comes from the table by the index of
// the window's highest one bit, found with a count of leading zeros: a load
// on the chain of dependent steps, but no branch on whether the prefix is
// longer than 8 bits, which a stream that mixes raw codes with shorter ones
// would mispredict every other code.
template <bool kSum, int kCodes, bool kLongCodes = false>
KernelStatus RunMixedCodeLoop(DecodeArgs& a)
{
    static_assert(kCodes >= 2, "a refill feeds at least two codes");
    const std::uint8_t* const start = a.stream;
    const std::uint64_t size = a.readLimit;
    // Each pass writes up to kCodes slots and refills from p, reading 8 bytes.
    if (!FastKernelCanStart(a)) return KernelStatus::HandOver;
    const std::uint8_t* const lastRefill = start + (size - 8);
    std::uint32_t* out = a.output + a.written;
    std::uint32_t* const outEnd = a.output + a.writeLimit;
    const TopBitSteps& steps = a.tables->topBitSteps;
    const std::uint64_t packed = a.tables->packedLengths;
    std::uint32_t total = a.sum;

    // The window opens as in every fast kernel, but the loop keeps its
    // fields in locals of its own: the compiler then finds a register
    // allocation with fewer instructions on the critical path.
    DecodeWindow w(start, a.bitPosition);
    const std::uint8_t* p = w.p;
    std::uint64_t window = w.bits;
    std::uint32_t count = w.count;

    // The next code's length, with its low byte counting, and the index
    // of the window's highest one bit.
    std::uint64_t top = 0;
    auto lengthAt = [&]() -> std::uint64_t {
        if (kLongCodes) {
#if defined(__GNUC__) || defined(__clang__)
            top = 63u ^ static_cast<std::uint32_t>(__builtin_clzll(window | 1));
#else
            top = 0;
            for (std::uint64_t w = window | 1; w >>= 1;) ++top;
#endif
            return steps.length[top];
        }
        return MixedLengthAt(window, steps, packed, top);
    };
    // The length word shifts the window (its bits above the low 6 do not
    // count there); its low byte, taken once, is the length counted.
    auto take = [&](std::uint64_t length, std::uint32_t bits8) {
        const std::uint32_t signedValue = ValueAtTop(window, steps, top);
        *out++ = kSum ? (total += signedValue) : signedValue;
        window <<= (length & 63);
        count -= bits8;
    };
    // At the top of a pass the window holds at least kPrefixPeekBits bits,
    // so the first code's length is found before the refill lands; after it
    // at least kWindowBits. Each code after the first is taken only while
    // it and the next code's prefix fit what is left. A pass writes at most
    // kCodes slots and moves p at most 7 bytes on; the passes are counted
    // out in rounds that stay inside both buffers.
    std::uint32_t earlyRefills = 0;
    for (;;) {
        std::ptrdiff_t passes = PassesWithinBounds(out, outEnd, kCodes, p, lastRefill);
        if (passes <= 0) break;
        do {
            std::uint64_t length = lengthAt();
            std::uint32_t bits8 = static_cast<std::uint8_t>(length);
            window |= LoadBigEndian64(p) >> count;
            p += (63 - count) >> 3;
            count |= kWindowBits;
            // The first code fits a full window unless the table hands it over.
            if (bits8 > count) goto done;
            take(length, bits8);
            for (int i = 1; i < kCodes; ++i) {
                length = lengthAt();
                bits8 = static_cast<std::uint8_t>(length);
                if (bits8 + kPrefixPeekBits > count) {
                    if (kCodes > 2 && ++earlyRefills > kEarlyRefillsAllowed) goto done;
                    goto refill;
                }
                take(length, bits8);
            }
        refill:;
        } while (--passes != 0);
    }
done:
    w.p = p;
    w.bits = window;
    w.count = count;
    return FastKernelStops(a, out, total, w);
}

}  // namespace
}  // namespace COMPRESS
}  // namespace QUOR
