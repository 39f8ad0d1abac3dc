// The read-only tables the decoding kernels look codes up in, built once
// per code table (decoders of the built-in table share one set), together
// with the kernels chosen for this CPU.
//
// In kernels/. The decoder (codec/variable_decoder.cpp) holds one set; the
// decoding kernels read it through DecodeArgs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "format/code_table.h"
#include "coding_kernel.h"
#include "registry.h"

namespace QUOR {
namespace COMPRESS {

// The decoding window: a 64-bit register whose top bits are the stream
// from the next code on. A refill loads 8 bytes and keeps whole bytes, so
// after one it holds at least this many bits.
constexpr std::uint32_t kWindowBits = 56;

// The short-code kernel looks codes up by the next kPeekBits bits of the
// stream, in nextCodes. An entry describes one step of that kernel:
//
//   63           32 31    24 23   19  18    17    16   15         8 7          0
//  +---------------+--------+-------+-----+-----+-----+------------+------------+
//  | value of the  | class  |   0   | run | pair| comp| bits of the| bits the   |
//  | first code    |(comp.) |       |     |     |     | first code | step takes |
//  +---------------+--------+-------+-----+-----+-----+------------+------------+
//
//  - neither comp nor pair: one short code, its value in the top half;
//  - pair: that code and a second short one, whose value is the top half of
//    the entry of the pattern that starts where it does;
//  - comp: one code whose value is worked out from its class and payload
//    (the class in bits 24 to 31, PayloadClass below), up to
//    kLongestComputedCode bits;
//  - comp and run: kPeekBits codes of the value 0;
//  - comp alone with every other bit 0 (NextCode::kCareful): a step the
//    kernel does not take (the end code, a prefix no class claims, a prefix
//    longer than kPeekBits, a code too long for the window).
namespace NextCode {
constexpr std::uint32_t kPeekBits = 12;
constexpr std::uint64_t kStepBitsMask = 0xFF;
constexpr std::uint32_t kFirstLengthShift = 8;
constexpr std::uint64_t kComputed = 1u << 16;
constexpr std::uint64_t kPair = 1u << 17;
constexpr std::uint64_t kRun = 1u << 18;
constexpr std::uint32_t kClassShift = 24;
constexpr std::uint32_t kValueShift = 32;
constexpr std::uint64_t kCareful = kComputed;
// The steps taken without looking at the bits left take at most this many.
constexpr std::uint32_t kLongestStep = 2 * kPeekBits;
// A computed code may take up to this many bits of a full window.
constexpr std::uint32_t kLongestComputedCode = kWindowBits - kPeekBits;
}  // namespace NextCode

// The mixed-code kernels know codes by their prefix, up to kPrefixPeekBits
// bits: enough to show the prefix of every class of the built-in table.
constexpr std::uint32_t kPrefixPeekBits = 9;
// A length no code has: the mixed-code kernels hand such a code over.
constexpr std::uint8_t kHandOverLength = 0xFF;

// A class whose values are worked out from the payload.
struct PayloadClass {
    std::uint64_t mask;  // the payload's bits, once shifted to the bottom
    std::uint32_t base;
    bool raw;            // the payload is the value's own 32 bits
};

// What the mixed-code kernels need to know of a code, by the index of the
// highest one bit of the window (63 for the prefix 1, 55 for the prefix 9),
// one array a field so that each is found by that index alone. For the
// code at the top of the window, the value is
// ((window >> payloadShift) & mask) + base, negated when window & signTest
// is not 0 (the code's last bit, its sign, where it has one). For top below
// 55 (a prefix longer than kPrefixPeekBits), and for a prefix the kernels
// do not take (one no class has, or a code too long for the window), length
// is kHandOverLength.
struct TopBitSteps {
    std::uint8_t payloadShift[64];
    std::uint8_t length[64];
    std::uint32_t mask[64];
    std::uint32_t base[64];
    std::uint64_t signTest[64];
};

struct DecodeTables {
    explicit DecodeTables(const DetermineCodeAndBase& table);

    // The careful path's own copy of the code table.
    DetermineCodeAndBase codeTable;
    // Indexed by the next NextCode::kPeekBits bits of the stream.
    std::vector<std::uint64_t> nextCodes;
    std::vector<PayloadClass> payloadClasses;
    // The mixed-code kernels' steps, by the highest one bit of the window.
    TopBitSteps topBitSteps;
    // The lengths for the prefixes 1 to 8, a byte each, the prefix p's in
    // byte 8 - p: on the mixed-code kernels' critical path, found without a
    // load.
    std::uint64_t packedLengths = 0;
    // The lengths for the prefixes 1 to 9, seven bits each, the one for the
    // highest one bit top at bit (7 x top) mod 64 (SevenBitsAtTopBitOf), a
    // length the kernels do not take as 127: the long-code kernel's lengths,
    // raw codes' included, without a load.
    std::uint64_t packedLongLengths = 0;
    // For the segment choice's sample of code lengths: the bits of a code
    // of class k, and the exclusive magnitude limits of every class but the
    // last, so that a difference's class is the number of limits at or
    // below its magnitude, counted without a branch.
    std::vector<std::uint8_t> classBits;
    std::vector<std::uint32_t> classLimits;
    std::uint32_t CodeLengthOf(std::uint32_t difference) const
    {
        const std::uint32_t magnitude = MagnitudeOf(difference);
        std::uint32_t k = 0;
        for (std::uint32_t limit : classLimits) k += magnitude >= limit;
        return classBits[k];
    }
    // The kernels chosen for this CPU, one for each role.
    KernelChoice kernels;

    // The tables for a code table: decoders of the built-in one share a set
    // built on first use, that is when the first handle is made.
    static std::shared_ptr<const DecodeTables> For(const DetermineCodeAndBase& table);
};

}  // namespace COMPRESS
}  // namespace QUOR
