// Decoding kernel for stretches that mix raw codes with shorter ones
// (baseline, any CPU): one code a refill of the window, with no branch that
// depends on the codes.
//
// Where raw codes (41 bits) come among short ones, whether a second code
// fits what a refill left depends on the first, and a loop taking two codes
// a refill mispredicts that test every other pass or so. Here a pass takes
// one code and refills, so that every branch goes the same way until the
// stream's end or a code the kernel does not take. The code's length comes
// from the index of the window's highest one bit without a load (seven bits
// a prefix in one register), so that the window's chain of dependent steps
// is five instructions a code; the refill, which moves the read position by
// the bits the last code left, runs a code behind it and out of its way.
//
// A new kernel gets a file of its own beside this one; registry.h tells where
// it is registered and how it is tested.
#include "kernels/decode_window.h"
#include "kernels/registry.h"

namespace QUOR {
namespace COMPRESS {

namespace {

template <bool kSum>
KernelStatus RunLongCodeLoop(DecodeArgs& a)
{
    const std::uint8_t* const start = a.stream;
    const std::uint64_t size = a.readLimit;
    // Each pass writes one slot and refills from p, reading 8 bytes.
    if (!FastKernelCanStart(a)) return KernelStatus::HandOver;
    const std::uint8_t* const lastRefill = start + (size - 8);
    std::uint32_t* out = a.output + a.written;
    std::uint32_t* const outEnd = a.output + a.writeLimit;
    const TopBitSteps& steps = a.tables->topBitSteps;
    const std::uint64_t packed = a.tables->packedLongLengths;
    std::uint32_t total = a.sum;

    DecodeWindow w(start, a.bitPosition);
    const std::uint8_t* p = w.p;
    std::uint64_t window = w.bits;
    std::uint32_t count = w.count;

    // At the top of a pass the window holds at least kPrefixPeekBits bits
    // (a full window less the longest code the kernel takes), so the code's
    // length is found before the refill lands. A pass moves p at most 7
    // bytes on; the passes are counted out in rounds that stay inside both
    // buffers.
    for (;;) {
        std::ptrdiff_t passes = PassesWithinBounds(out, outEnd, 1, p, lastRefill);
        if (passes <= 0) break;
        do {
            std::uint64_t top;
            // Its bits above the low 6 do not count in the shift; its low 7
            // are the length counted.
            const std::uint64_t length = SevenBitsAtTopBitOf(packed, window, top);
            const std::uint32_t bits7 = static_cast<std::uint32_t>(length) & 127;
            window |= LoadBigEndian64(p) >> count;
            p += (63 - count) >> 3;
            count |= kWindowBits;
            // A prefix longer than kPrefixPeekBits, or one the tables hand
            // over (length 127).
            if (top < 64 - kPrefixPeekBits || bits7 > count) goto done;
            const std::uint32_t value =
                (static_cast<std::uint32_t>(window >> steps.payloadShift[top]) & steps.mask[top]) + steps.base[top];
            const std::uint32_t signedValue = (window & steps.signTest[top]) != 0 ? 0u - value : value;
            *out++ = kSum ? (total += signedValue) : signedValue;
            window <<= (length & 63);
            count -= bits7;
        } while (--passes != 0);
    }
done:
    w.p = p;
    w.bits = window;
    w.count = count;
    return FastKernelStops(a, out, total, w);
}

}  // namespace

KernelStatus DecodeLongCodes(DecodeArgs& args)
{
    return args.runningSum ? RunLongCodeLoop<true>(args) : RunLongCodeLoop<false>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
