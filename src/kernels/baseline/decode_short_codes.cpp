// Decoding kernel for stretches of short codes (baseline x86-64, any CPU).
//
// A new kernel gets a file of its own beside this one; registry.h tells where
// it is registered and how it is tested.
//
// It looks the next NextCode::kPeekBits bits up in nextCodes: one step takes
// one code, two short ones, or a run of zeros.
#include "format/bit_access.h"
#include "kernels/decode_tables.h"
#include "kernels/decode_window.h"
#include "kernels/fill_run.h"
#include "kernels/registry.h"

namespace QUOR {
namespace COMPRESS {

namespace {

using namespace NextCode;

// The kernel stops by itself after this many codes in a row that take the
// computed path (codes longer than the peek) with no run of zeros between
// them: such codes cost it two to three times what the mixed-code kernel
// takes, and where a quiet stretch (speech between words) chose this kernel
// and the loud part came, it went on for the whole 32 KiB segment. A burst
// shorter than this (an icon's edge, a few long codes among zeros) stays
// here: the kernel chosen after a stop would take the zeros after it, up to
// 32768 of them, at seven times the cost.
constexpr std::uint32_t kComputedCodesAllowed = 256;

// Runs of zeros up to this long are written with 8 stores, longer ones with
// 16 (fill_run.h): one count of stores for every run up to the 63 a window
// holds was slower where runs are short.
constexpr std::uint64_t kShortRun = 32;

template <bool kSum>
KernelStatus Run(DecodeArgs& a)
{
    const std::uint8_t* const start = a.stream;
    const std::uint64_t size = a.readLimit;
    // Each step writes two slots (the second only a guess for a step of one
    // code, which the next step overwrites); the kernel refills from p,
    // reading 8 bytes.
    if (!FastKernelCanStart(a)) return KernelStatus::HandOver;
    const std::uint8_t* const lastRefill = start + (size - 8);
    std::uint32_t* out = a.output + a.written;
    std::uint32_t* const outLimit = a.output + a.writeLimit - 1;
    const std::uint64_t* const codes = a.tables->nextCodes.data();
    const PayloadClass* const classes = a.tables->payloadClasses.data();
    std::uint32_t total = a.sum;
    // The slot a step of one code wrote its guess into, as it was before.
    std::uint32_t guessed = 0;
    bool guessPending = false;
    std::uint32_t computedLeft = kComputedCodesAllowed;

    DecodeWindow w(start, a.bitPosition);

    while (out < outLimit && w.p <= lastRefill) {
        // Refill to at least kWindowBits bits, whole bytes at a time.
        w.Refill();
        do {
            const std::uint64_t entry = codes[w.bits >> (64 - kPeekBits)];
            const auto step = static_cast<std::uint32_t>(entry & kStepBitsMask);
            if (entry & kComputed) {
                if (entry == kCareful) goto done;
                if (entry & kRun) {
                    // A run of zeros: every one bit at the top of the
                    // window is a 1-bit code, up to the bits it holds. At
                    // least kPeekBits of them, since the window holds
                    // kLongestStep bits or more at every step.
                    const std::ptrdiff_t room = outLimit - out;
                    if (room < static_cast<std::ptrdiff_t>(kPeekBits)) goto done;
                    std::uint64_t n = LeadingZeros64(~w.bits);
                    if (n > w.count) n = w.count;
                    if (n > static_cast<std::uint64_t>(room)) n = static_cast<std::uint64_t>(room);
                    if (n <= kShortRun)
                        FillRunBetween<kPeekBits, kShortRun>(out, n, kSum ? total : 0);
                    else
                        FillRunBetween<kShortRun, 64>(out, n, kSum ? total : 0);
                    out += n;
                    guessPending = false;
                    computedLeft = kComputedCodesAllowed;
                    w.Skip(static_cast<std::uint32_t>(n));
                    continue;
                }
                if (step > w.count) break;  // refill first
                if (--computedLeft == 0) goto done;
                const PayloadClass& c = classes[(entry >> kClassShift) & 0xFF];
                const auto payload = static_cast<std::uint32_t>(RotateLeft64(w.bits, step) & c.mask);
                const std::uint32_t value = c.raw ? payload : ValueFromPayload(payload, c.base);
                guessPending = false;
                *out++ = kSum ? (total += value) : value;
                w.Skip(step);
                continue;
            }
            // One or two short codes: the second's value is in the entry of
            // the pattern that starts where it does.
            const auto first = static_cast<std::uint32_t>(entry >> kValueShift);
            const auto firstLength = static_cast<std::uint32_t>(entry >> kFirstLengthShift) & 0xFF;
            const auto second = static_cast<std::uint32_t>(codes[(w.bits << firstLength) >> (64 - kPeekBits)] >> kValueShift);
            const std::uint32_t pair = (entry & kPair) ? 1 : 0;
            guessed = out[1];
            if (kSum) {
                total += first;
                out[0] = total;
                out[1] = total + second;
                total += second & (0u - pair);
            } else {
                out[0] = first;
                out[1] = second;
            }
            out += 1 + pair;
            guessPending = pair == 0;
            w.Skip(step);
        } while (w.count >= kLongestStep && out < outLimit);
    }
done:
    if (guessPending) *out = guessed;
    return FastKernelStops(a, out, total, w);
}

}  // namespace

KernelStatus DecodeShortCodes(DecodeArgs& args)
{
    return args.runningSum ? Run<true>(args) : Run<false>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
