// The pass the medium-code and mixed-code decoding kernels share, for two
// walks side by side (two_walks.h): a refill of the window and kCodes codes,
// one a step without a branch on its class (four for the medium-code
// kernels, two for the mixed-code ones). In kernels/; included by those
// kernels' files alone (baseline/ and avx2/).
//
// A step finds the next code's length from the highest one bit of the window
// and a register of packed lengths, and its value from one shift of the
// window and four look-ups by that bit's index. The window's chain of
// dependent steps (index, length, shift) is four instructions a code; the
// rest runs beside it. Refilling after every kCodes codes instead of every
// code saves instructions while the codes are short enough that kCodes of
// them fit a refilled window; where they are not, the check before each
// code after the first goes to the next refill early, a branch that costs a
// misprediction each time it does, so that a pass of more than two codes
// gives up after kEarlyRefillsAllowed of them.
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

// A pass taking more than two codes a refill stops the walks after this
// many early refills in one run: the codes are then too long for it, and
// the decoder gives the rest of the segment to the mixed-code kernel.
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

// The pass of the mixed-code and medium-code kernels for two walks side by
// side (two_walks.h): a refill and kCodes codes, each after the first only
// while it and the next code's prefix fit what is left. With more than two
// codes a pass, one that ends early (the codes too long for it) counts, and
// after kEarlyRefillsAllowed of them the next pass stops the walk, the
// window as it was.
template <int kCodes>
struct MixedCodes {
    static_assert(kCodes >= 2, "a refill feeds at least two codes");
    static constexpr std::ptrdiff_t kSlots = kCodes;
    std::uint32_t earlyRefills = 0;

    static std::uint64_t Packed(const DecodeTables& tables) { return tables.packedLengths; }

    template <bool kSum>
    std::ptrdiff_t Take(Walk& w, const TopBitSteps& steps, std::uint64_t packed, std::uint32_t* slot)
    {
        if (kCodes > 2 && earlyRefills > kEarlyRefillsAllowed) return 0;
        std::uint64_t top = 0;
        std::uint64_t length = MixedLengthAt(w.window, steps, packed, top);
        std::uint32_t bits8 = static_cast<std::uint8_t>(length);
        w.window |= LoadBigEndian64(w.p) >> w.count;
        w.p += (63 - w.count) >> 3;
        w.count |= kWindowBits;
        // The first code fits a full window unless the table hands it over.
        if (bits8 > w.count) return 0;
        for (int i = 0;;) {
            const std::uint32_t value = ValueAtTop(w.window, steps, top);
            slot[i] = kSum ? (w.total += value) : value;
            w.window <<= (length & 63);
            w.count -= bits8;
            if (++i == kCodes) return kCodes;
            length = MixedLengthAt(w.window, steps, packed, top);
            bits8 = static_cast<std::uint8_t>(length);
            if (bits8 + kPrefixPeekBits > w.count) {
                if (kCodes > 2) ++earlyRefills;
                return i;
            }
        }
    }
};

}  // namespace
}  // namespace COMPRESS
}  // namespace QUOR
