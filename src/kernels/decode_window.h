// The window the fast decoding kernels read the stream through: a 64-bit
// register whose first `count` bits, left-aligned, are the stream from bit
// offset 8 x (p - stream) - count on. The bits below them are zeros or
// stream bits further on, which a refill ORs in again unchanged. A refill
// loads 8 bytes at p and keeps whole bytes, so that afterwards the window
// holds at least kWindowBits bits.
//
// In kernels/. Used by the fast decoding kernels: the short-code one and
// the mixed-code loop (mixed_code_loop.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/bit_access.h"
#include "coding_kernel.h"
#include "decode_tables.h"

namespace QUOR {
namespace COMPRESS {
// Internal linkage, as every helper the kernel files share: a kernel built
// for a wider instruction set must not lend its copy of a function to
// another.
namespace {

struct DecodeWindow {
    // Opens at bit offset pos: the 8 bytes from byte pos / 8 on must be
    // readable.
    DecodeWindow(const std::uint8_t* stream, std::uint64_t pos)
        : p(stream + (pos >> 3)),
          bits(LoadBigEndian64(p) << (pos & 7)),
          count(kWindowBits - static_cast<std::uint32_t>(pos & 7))
    {
        p += 7;
    }

    void Refill()
    {
        bits |= LoadBigEndian64(p) >> count;
        p += (63 - count) >> 3;
        count |= kWindowBits;
    }

    void Skip(std::uint32_t n)
    {
        bits <<= n;
        count -= n;
    }

    // Bit offset of the first bit not yet taken.
    std::uint64_t BitPosition(const std::uint8_t* stream) const
    {
        return static_cast<std::uint64_t>(p - stream) * 8 - count;
    }

    const std::uint8_t* p;
    std::uint64_t bits;
    std::uint32_t count;
};

// Whether a fast kernel may start: a window to open before its read limit,
// and room for the two slots a step may write.
inline bool FastKernelCanStart(const DecodeArgs& a)
{
    return a.readLimit >= 8 && a.writeLimit - a.written >= 2 && (a.bitPosition >> 3) <= a.readLimit - 8;
}

// The passes of a kernel that refills the window once a pass that fit before
// both bounds: a pass writes at most slotsPerPass slots and moves p at most
// 7 bytes on, and its refill reads 8 bytes at p. A round of that many passes
// needs no check of either bound inside it.
inline std::ptrdiff_t PassesWithinBounds(const std::uint32_t* out, const std::uint32_t* outEnd,
                                         std::ptrdiff_t slotsPerPass, const std::uint8_t* p,
                                         const std::uint8_t* lastRefill)
{
    const std::ptrdiff_t slotPasses = (outEnd - out) / slotsPerPass;
    const std::ptrdiff_t bytePasses = p <= lastRefill ? (lastRefill - p) / 7 + 1 : 0;
    return slotPasses < bytePasses ? slotPasses : bytePasses;
}

// Where a fast kernel stopped: its next slot, its running sum and the
// window's position; the careful kernel takes over from there.
inline KernelStatus FastKernelStops(DecodeArgs& a, const std::uint32_t* out, std::uint32_t sum, const DecodeWindow& w)
{
    a.written = static_cast<std::uint32_t>(out - a.output);
    a.sum = sum;
    a.bitPosition = w.BitPosition(a.stream);
    return KernelStatus::HandOver;
}

}  // namespace
}  // namespace COMPRESS
}  // namespace QUOR
