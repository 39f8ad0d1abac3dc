// Decoding kernel for stretches of mixed, mostly longer codes (baseline
// x86-64, any CPU).
//
// A new kernel gets a file of its own beside this one; kernels.h tells where
// it is registered and how it is tested.
//
// It takes one code a step without a branch on its class: the length from
// the highest one bit of the window and a register of packed lengths, the
// value from one rotation of the window.
#include "bit_access.h"
#include "decode_tables.h"
#include "decode_window.h"
#include "kernels.h"

namespace QUOR {
namespace COMPRESS {

namespace {

// Kept out of line so that the compiler leaves the table's length off the
// loop's critical path: a branch, rarely taken, instead of a select.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline))
#endif
std::uint64_t TableLength(std::uint8_t length) { return length; }

template <bool kSum>
KernelStatus Run(DecodeArgs& a)
{
    const std::uint8_t* const start = a.stream;
    const std::uint64_t size = a.readLimit;
    // Each pass writes up to two slots and refills from p, reading 8 bytes.
    if (!FastKernelCanStart(a)) return KernelStatus::HandOver;
    const std::uint8_t* const lastRefill = start + (size - 8);
    std::uint32_t* out = a.output + a.written;
    std::uint32_t* const outLimit = a.output + a.writeLimit - 1;
    const PrefixStep* const steps = a.tables->prefixSteps.data();
    const std::uint8_t* const lengths = a.tables->prefixLengths.data();
    std::uint32_t total = a.sum;

    // The window opens as in every fast kernel, but the loop keeps its
    // fields in locals of its own: the compiler then finds a register
    // allocation with fewer instructions on this critical path (callgrind:
    // half an instruction a code).
    DecodeWindow w(start, a.bitPosition);
    const std::uint8_t* p = w.p;
    std::uint64_t window = w.bits;
    std::uint32_t count = w.count;

    // The length of the next code is on the loop's critical path. For the
    // prefixes 1 to 8, shown by the highest one bit among the window's top 8,
    // it is a byte of packedLengths, found without a load; any other window
    // finds some byte, which the table's length, checked off that path,
    // replaces. Bits of the length word above its low byte do not count.
    const std::uint64_t packed = a.tables->packedLengths;
    auto lengthAt = [&](std::uint32_t index) {
        std::uint64_t length = ByteAtTopBit(packed, window);
        if ((length & 0xFF) != lengths[index]) length = TableLength(lengths[index]);
        return length;
    };
    auto take = [&](std::uint32_t index, std::uint64_t length) {
        const PrefixStep& step = steps[index];
        const std::uint64_t bits = RotateLeft64(window, step.rotate);
        const std::uint32_t negate = static_cast<std::uint32_t>(static_cast<std::int64_t>(bits) >> 63) & step.negateMask;
        const std::uint32_t value = (((static_cast<std::uint32_t>(bits) & step.mask) + step.base) ^ negate) - negate;
        *out++ = kSum ? (total += value) : value;
        window <<= (length & 63);
        count -= static_cast<std::uint32_t>(length & 0xFF);
    };
    // At the top of the loop the window holds at least kPrefixPeekBits bits,
    // so the next code's length is found before the refill lands. A pass
    // writes at most two slots and moves p at most 7 bytes on; the passes
    // are counted out in rounds that stay inside both buffers.
    for (;;) {
        const std::ptrdiff_t slotPasses = (outLimit + 1 - out) / 2;
        const std::ptrdiff_t bytePasses = p <= lastRefill ? (lastRefill - p) / 7 + 1 : 0;
        std::ptrdiff_t passes = slotPasses < bytePasses ? slotPasses : bytePasses;
        if (passes <= 0) break;
        do {
            std::uint32_t index = static_cast<std::uint32_t>(window >> (64 - kPrefixPeekBits));
            std::uint64_t length = lengthAt(index);
            window |= LoadBigEndian64(p) >> count;
            p += (63 - count) >> 3;
            count |= kWindowBits;
            // The first code fits a full window unless the table hands it over.
            if ((length & 0xFF) > count) goto done;
            take(index, length);
            index = static_cast<std::uint32_t>(window >> (64 - kPrefixPeekBits));
            length = lengthAt(index);
            if ((length & 0xFF) + kPrefixPeekBits > count) continue;
            take(index, length);
        } while (--passes != 0);
    }
done:
    w.p = p;
    w.bits = window;
    w.count = count;
    return FastKernelStops(a, out, total, w);
}

}  // namespace

KernelStatus DecodeMixedCodes(DecodeArgs& args)
{
    return args.runningSum ? Run<true>(args) : Run<false>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
