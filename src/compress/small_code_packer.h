// The scalar packer that the wide encoding kernels share: codes put one
// after another into a 64-bit accumulator, eight bytes stored after each.
//
// Everything here has internal linkage, so that each kernel file, built with
// its own instruction set's flags, keeps its own copy: an inline function
// with external linkage could be shared between files built for different
// sets, and one of them then run where its instructions are missing.
#pragma once

#include <cstdint>
#include <cstring>

#include "small_code_groups.h"

namespace QUOR {
namespace COMPRESS {
namespace {

// The accumulator's first `used` bits (fewer than 8 between codes),
// left-aligned, are the stream from byte out on; every bit below them is
// zero. Each store writes 8 bytes at out, all inside the stream the kernel's
// caller allows.
struct SmallCodePacker {
    SmallCodePacker(const SmallCodeView& t, const PackerState& s)
        : codes(t.codes),
          lengths(t.lengths),
          offset(t.limit - 1),
          span(2 * t.limit - 1),
          rawLength(t.rawPrefix + 32),
          out(s.out),
          acc(s.acc),
          used(s.used)
    {
    }

    void Store()
    {
        const std::uint64_t bigEndian = __builtin_bswap64(acc);
        std::memcpy(out, &bigEndian, 8);
        out += used >> 3;
        acc <<= used & 56;
        used &= 7;
    }
    // A code of at most 56 bits, left-aligned.
    void Put(std::uint64_t leftAligned, std::uint64_t length)
    {
        acc |= leftAligned >> used;
        used += static_cast<std::uint32_t>(length);
        Store();
    }
    void PutValue(std::uint32_t value)
    {
        const std::uint32_t at = value + offset;
        if (at < span) {
            Put(codes[at], lengths[at]);
        } else {
            // The raw prefix's one bit above the value's 32 bits.
            Store();
            acc |= ((std::uint64_t(1) << 32) | value) << (64 - used - rawLength);
            used += rawLength;
            Store();
        }
    }
    // values[from] to values[to - 1], to - from even, a pair a step as the
    // baseline kernel codes them.
    void PutPairs(const std::uint32_t* values, std::uint32_t from, std::uint32_t to)
    {
        for (std::uint32_t i = from; i < to; i += 2) {
            const std::uint32_t first = values[i] + offset;
            const std::uint32_t second = values[i + 1] + offset;
            if (first < span && second < span) {
                acc |= codes[first] >> used;
                used += lengths[first];
                acc |= codes[second] >> used;
                used += lengths[second];
                Store();
            } else {
                PutValue(values[i]);
                PutValue(values[i + 1]);
            }
        }
    }
    void SaveTo(PackerState& s) const
    {
        s.out = out;
        s.acc = acc;
        s.used = used;
    }

    const std::uint64_t* const codes;
    const std::uint8_t* const lengths;
    const std::uint32_t offset, span, rawLength;
    std::uint8_t* out;
    std::uint64_t acc;
    std::uint32_t used;
};

// After a group with a longer code, this many values go through the scalar
// pairs before the next vector test.
constexpr std::uint32_t kScalarStretch = 64;

}  // namespace
}  // namespace COMPRESS
}  // namespace QUOR
