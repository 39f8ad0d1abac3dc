// Two walks through the stream side by side, for the decoding kernels that
// take a code a step, a few a refill of the window (the medium-code,
// mixed-code and long-code ones). A walk's chain of dependent steps (a
// code's length from the window, the shift by it) is such a kernel's floor:
// a second walk, started further on, runs beside the first, and the first
// takes over its values where their code starts meet (RunTwoWalks, below).
// A kernel gives its pass, a refill and its codes, as a struct of the shape
// of OneLongCode.
//
// In kernels/; included by those kernels' files (through mixed_code_loop.h
// for the medium- and mixed-code ones), each of which builds it with its
// own flags (the AVX2 builds' shifts by a register take one instruction,
// not three). Everything here has internal linkage, so that each kernel
// file keeps its own copy.
//
// The long-code pass takes one code a refill. Where raw codes (41 bits)
// come among short ones, whether a second code fits what a refill left
// depends on the first, and a loop taking two codes a refill mispredicts
// that test every other pass or so; with one code a pass every branch goes
// the same way until the stream's end or a code the kernel does not take.
// The code's length comes from the index of the window's highest one bit
// without a load (seven bits a prefix in one register), so that the
// window's chain of dependent steps is five instructions a code; the
// refill, which moves the read position by the bits the last code left,
// runs a code behind it and out of its way. The same step serves every
// kernel for the codes the walks take one at a time (the second walk's
// first codes, the meeting).
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/bit_access.h"
#include "decode_tables.h"
#include "decode_window.h"

namespace QUOR {
namespace COMPRESS {
namespace {

// One walk through the stream: its window (as DecodeWindow's fields), its
// next slot and its running sum.
struct Walk {
    const std::uint8_t* p;
    std::uint64_t window;
    std::uint32_t count;
    std::uint32_t* out;
    std::uint32_t total;

    // Bit offset of the walk's next code.
    std::uint64_t Position(const std::uint8_t* start) const
    {
        return static_cast<std::uint64_t>(p - start) * 8 - count;
    }

    // The window opened again at bit offset pos (DecodeWindow's bounds).
    void MoveTo(const std::uint8_t* start, std::uint64_t pos)
    {
        const DecodeWindow there(start, pos);
        p = there.p;
        window = there.bits;
        count = there.count;
    }
};

// One pass: a refill and one code. At its top the window holds at least
// kPrefixPeekBits bits (a full window less the longest code taken), so the
// code's length is found before the refill lands. False, with the window
// refilled and nothing written, at a prefix longer than kPrefixPeekBits or
// one the tables hand over (length 127).
template <bool kSum>
inline bool TakeLongCode(Walk& w, const TopBitSteps& steps, std::uint64_t packed, std::uint32_t* slot)
{
    std::uint64_t top;
    // Its bits above the low 6 do not count in the shift; its low 7 are the
    // length counted.
    const std::uint64_t length = SevenBitsAtTopBitOf(packed, w.window, top);
    const std::uint32_t bits7 = static_cast<std::uint32_t>(length) & 127;
    w.window |= LoadBigEndian64(w.p) >> w.count;
    w.p += (63 - w.count) >> 3;
    w.count |= kWindowBits;
    if (top < 64 - kPrefixPeekBits || bits7 > w.count) return false;
    const std::uint32_t value =
        (static_cast<std::uint32_t>(w.window >> steps.payloadShift[top]) & steps.mask[top]) + steps.base[top];
    const std::uint32_t signedValue = (w.window & steps.signTest[top]) != 0 ? 0u - value : value;
    *slot = kSum ? (w.total += signedValue) : signedValue;
    w.window <<= (length & 63);
    w.count -= bits7;
    return true;
}

// A kernel's pass, for the walks: kSlots, the most codes a pass takes; the
// packed lengths its Take reads; Take, a refill and up to kSlots codes into
// slot on, answering how many (0 where it stops the walk: nothing written,
// the window as before or as a refill left it). One object serves both
// walks of a kernel's run.
struct OneLongCode {
    static constexpr std::ptrdiff_t kSlots = 1;
    static std::uint64_t Packed(const DecodeTables& tables) { return tables.packedLongLengths; }
    template <bool kSum>
    static std::ptrdiff_t Take(Walk& w, const TopBitSteps& steps, std::uint64_t packed, std::uint32_t* slot)
    {
        return TakeLongCode<kSum>(w, steps, packed, slot) ? 1 : 0;
    }
};

enum class WalkStop { Neither, First, Second };

// Both walks, a pass each, passes times or until a code stops one of them.
// The second walk keeps the differences, not their sum. In a function of
// its own, on locals, so that both walks' windows stay in registers. For
// passes of several codes; the long-code pass has SideBySideOneCode, below.
template <bool kSum, typename Pass>
inline WalkStop SideBySide(Pass& pass, Walk& first, Walk& second, std::ptrdiff_t passes, const TopBitSteps& steps,
                           std::uint64_t packed)
{
    static_assert(Pass::kSlots > 1, "several slots a pass");
    Walk a = first, b = second;
    Pass local = pass;
    WalkStop stop = WalkStop::Neither;
    do {
        const std::ptrdiff_t na = local.template Take<kSum>(a, steps, packed, a.out);
        if (na == 0) {
            stop = WalkStop::First;
            break;
        }
        a.out += na;
        const std::ptrdiff_t nb = local.template Take<false>(b, steps, packed, b.out);
        if (nb == 0) {
            stop = WalkStop::Second;
            break;
        }
        b.out += nb;
    } while (--passes != 0);
    first = a;
    second = b;
    pass = local;
    return stop;
}

// Both walks of the long-code pass (one code and one slot a pass: one
// index for both), as SideBySide, kept out of RunTwoWalks: inlined there,
// its loop lost registers to the round's bookkeeping (a walk's window and
// running sum went to the stack: 49.7 instructions a value on raw codes
// mixed into 7-bit ones, 42.8 apart).
template <bool kSum, typename Pass>
[[gnu::noinline]] WalkStop SideBySideOneCode(Pass& pass, Walk& first, Walk& second, std::ptrdiff_t passes,
                                             const TopBitSteps& steps, std::uint64_t packed)
{
    static_assert(Pass::kSlots == 1, "one slot a pass");
    Walk a = first, b = second;
    Pass local = pass;
    WalkStop stop = WalkStop::Neither;
    std::ptrdiff_t n = 0;
    do {
        if (local.template Take<kSum>(a, steps, packed, a.out + n) == 0) {
            stop = WalkStop::First;
            break;
        }
        if (local.template Take<false>(b, steps, packed, b.out + n) == 0) {
            stop = WalkStop::Second;
            ++a.out;
            break;
        }
    } while (++n != passes);
    a.out += n;
    b.out += n;
    first = a;
    second = b;
    pass = local;
    return stop;
}

// The walk alone, as far as both bounds let it: false where a code stopped
// it. On locals, as SideBySide: the slots it writes could alias the fields
// of a walk or a pass held by reference, which would then be read again
// after every store.
template <bool kSum, typename Pass>
bool WalkAlone(Pass& pass, Walk& walk, const std::uint8_t* lastRefill, std::uint32_t* outEnd,
               const TopBitSteps& steps, std::uint64_t packed, const std::uint8_t* stopAt)
{
    Walk w = walk;
    Pass local = pass;
    bool going = true;
    for (;;) {
        std::ptrdiff_t passes = PassesWithinBounds(w.out, outEnd, Pass::kSlots, w.p, lastRefill);
        if (passes <= 0) {
            going = false;
            break;
        }
        do {
            if (w.p >= stopAt) goto out;
            const std::ptrdiff_t n = local.template Take<kSum>(w, steps, packed, w.out);
            if (n == 0) {
                going = false;
                goto out;
            }
            w.out += n;
        } while (--passes != 0);
    }
out:
    walk = w;
    pass = local;
    return going;
}

// The second walk starts at a byte further on, most often inside a code,
// and reads wrong codes until it lands on a code's start, which it does
// within a few codes (a wrong code is as long as a right one would be from
// its prefix on, and every code's start is a place it can land); from there
// on it reads the stream's own codes. The first walk, arriving where the
// second began, steps on until its position is one of the second's first
// code starts, or failing those one of a few later ones it kept (where
// every code ends alike, as sorted ids' sign bits of 0, a walk one bit off
// may take hundreds of codes to fall into step): from there the second
// walk's values are the stream's, and the first walk goes on from the
// second's end. A second walk that the first never meets is dropped, and
// nothing it read is used.
//
// Wrong codes may have a prefix the kernel does not take (a run of zeros
// inside a raw code of a small magnitude, most often): the second walk goes
// on past the zeros and notes where, since the same prefix, met after the
// meeting, is the stream's own and ends what the second walk's values may
// give. A round takes about kAheadCodes codes a walk (the span is set from
// the bits a code of the round before), and the slots of the second walk
// are on the stack: about 9 KiB.
constexpr std::uint32_t kAheadCodes = 2048;     // the second walk's slots
constexpr std::uint32_t kMeetCodes = 64;        // its first code starts, kept for the meeting
constexpr std::uint32_t kLaterStarts = 8;       // and later ones, one every kLaterSpacing slots
constexpr std::ptrdiff_t kLaterSpacing = 64;
constexpr std::uint64_t kLeastAheadBits = 4096; // a shorter span goes by one walk
constexpr std::uint32_t kMostRestarts = 8;      // prefixes gone past; at one more it stops
constexpr std::uint32_t kMostRoundsAlone = 16;  // after a failed meeting

// kWalks 1: the first walk alone, from the start to the end, for the
// processors where two walks side by side cost more than they save (the
// segment choice times both forms, role_measurements.h).
template <bool kSum, typename Pass, int kWalks = 2>
KernelStatus RunTwoWalks(DecodeArgs& a)
{
    static_assert(kWalks == 1 || kWalks == 2, "one walk or two");
    const std::uint8_t* const start = a.stream;
    const std::uint64_t size = a.readLimit;
    // Each pass writes up to Pass::kSlots slots (the walks' single codes
    // one) and refills from p, reading 8 bytes.
    if (!FastKernelCanStart(a)) return KernelStatus::HandOver;
    const std::uint8_t* const lastRefill = start + (size - 8);
    std::uint32_t* const outEnd = a.output + a.writeLimit;
    const TopBitSteps& steps = a.tables->topBitSteps;
    // The codes the walks take one at a time go by the long-code step.
    const std::uint64_t packed = a.tables->packedLongLengths;
    const std::uint64_t passPacked = Pass::Packed(*a.tables);
    Pass pass;

    DecodeWindow w(start, a.bitPosition);
    Walk first{w.p, w.bits, w.count, a.output + a.written, a.sum};
    std::uint32_t ahead[kAheadCodes];
    std::uint64_t starts[kMeetCodes];
    std::uint64_t laterStarts[kLaterStarts];
    std::uint32_t laterSlots[kLaterStarts];
    // Bits a code in sixteenths, from the first walk's last stretch.
    std::uint64_t sixteenths = 16 * 16;
    // Rounds the first walk goes alone after the walks failed to meet, and
    // how many the next failure costs (twice as many after each failure,
    // one again after a meeting), carried from call to call: where the
    // stream's codes take the second walk long to fall into step (sorted
    // ids, every code ending in a sign bit of 0), its work is lost more
    // often than not, and the rounds alone bound that loss.
    std::uint32_t alone = a.roundsAlone, aloneAfterMiss = a.roundsAfterMiss > 0 ? a.roundsAfterMiss : 1;
    for (;;) {
        if constexpr (kWalks == 1) break;
        const std::uint64_t from = first.Position(start);
        const std::uint64_t lastOpen = (size - 8) * 8;
        const std::uint64_t room = lastOpen > from ? (lastOpen - from) / 2 : 0;
        const std::uint64_t slots = static_cast<std::uint64_t>(outEnd - first.out) / 2;
        const std::uint64_t codes = slots < kAheadCodes ? slots : kAheadCodes;
        std::uint64_t span = codes * sixteenths * 7 / 128;
        if (span > room) span = room;
        if (span < kLeastAheadBits) break;
        const std::uint64_t meet = (from + span) & ~std::uint64_t(7);
        if (alone > 0) {
            --alone;
            if (!WalkAlone<kSum, Pass>(pass, first, lastRefill, outEnd, steps, passPacked, start + (meet >> 3))) goto done;
            continue;
        }
        Walk second{nullptr, 0, 0, ahead, 0};
        second.MoveTo(start, meet);
        std::uint32_t* const aheadEnd = ahead + codes;
        // The first walk stops where its next load reaches 2 bytes before
        // the second's start: its position is then within some 80 bits
        // before that start or 25 after it, near the second's first codes.
        const std::uint8_t* const stopAt = start + (meet >> 3) - 2;
        std::uint32_t* const firstFrom = first.out;
        // Both walks, the second's first kMeetCodes code starts kept, and
        // where among them it met a prefix it does not take and went on
        // past its zeros: restartedAt the index of the code it would have
        // been, stoppedFrom the prefix's position.
        std::uint32_t kept = 0, restarts = 0, later = 0;
        std::uint32_t restartedAt[kMostRestarts];
        std::uint64_t stoppedFrom[kMostRestarts];
        bool secondGoes = true;
        while (secondGoes && kept < kMeetCodes) {
            std::ptrdiff_t passes = PassesWithinBounds(first.out, outEnd, 1, first.p, lastRefill);
            const std::ptrdiff_t secondPasses = PassesWithinBounds(second.out, aheadEnd, 1, second.p, lastRefill);
            if (secondPasses < passes) passes = secondPasses;
            if (passes <= 0) break;
            for (; passes > 0 && kept < kMeetCodes; --passes) {
                if (first.p >= stopAt) goto alone;
                if (!TakeLongCode<kSum>(first, steps, packed, first.out)) goto done;
                ++first.out;
                const std::uint64_t at = second.Position(start);
                starts[kept] = at;
                if (!TakeLongCode<false>(second, steps, packed, second.out)) {
                    const std::uint64_t zeros = LeadingZeros64(second.window);
                    const std::uint64_t next = at + (zeros < 56 ? zeros : 56);
                    if (restarts == kMostRestarts || (next >> 3) + 8 > size) {
                        secondGoes = false;
                        break;
                    }
                    restartedAt[restarts] = kept;
                    stoppedFrom[restarts] = at;
                    ++restarts;
                    second.MoveTo(start, next);
                    break;
                }
                ++second.out;
                ++kept;
            }
        }
        // Then both walks, in rounds of passes that leave the first walk
        // short of stopAt, the second walk's code start kept after each of
        // its first kLaterStarts rounds of some kLaterSpacing slots: where
        // it falls into step with the stream's codes only after its first
        // kMeetCodes (sorted ids, every code ending in a sign bit of 0),
        // the first walk still meets it there.
        if (secondGoes && kept == kMeetCodes) {
            for (;;) {
                std::ptrdiff_t passes = PassesWithinBounds(first.out, outEnd, Pass::kSlots, first.p, lastRefill);
                const std::ptrdiff_t secondPasses =
                    PassesWithinBounds(second.out, aheadEnd, Pass::kSlots, second.p, lastRefill);
                // A pass moves the first walk at most 7 bytes on.
                const std::ptrdiff_t toStop = first.p < stopAt ? (stopAt - first.p) / 7 : 0;
                if (secondPasses < passes) passes = secondPasses;
                if (toStop < passes) passes = toStop;
                if (later < kLaterStarts && passes > kLaterSpacing / Pass::kSlots) passes = kLaterSpacing / Pass::kSlots;
                if (passes <= 0) break;
                WalkStop stop;
                if constexpr (Pass::kSlots == 1)
                    stop = SideBySideOneCode<kSum, Pass>(pass, first, second, passes, steps, passPacked);
                else
                    stop = SideBySide<kSum, Pass>(pass, first, second, passes, steps, passPacked);
                if (stop == WalkStop::First) goto done;
                if (stop == WalkStop::Second) break;
                if (later < kLaterStarts) {
                    laterStarts[later] = second.Position(start);
                    laterSlots[later] = static_cast<std::uint32_t>(second.out - ahead);
                    ++later;
                }
            }
        }
    alone:
        // The first walk alone up to the second's start.
        if (!WalkAlone<kSum, Pass>(pass, first, lastRefill, outEnd, steps, passPacked, stopAt)) goto done;
        {
            // Where the walks meet: the first walk steps on until its next
            // code starts where one of the second's kept starts is, or past
            // them all; j is then the second walk's slot of that code.
            std::uint64_t at = first.Position(start);
            std::uint32_t j = 0, q = 0;
            bool met = false;
            for (;;) {
                while (j < kept && starts[j] < at) ++j;
                if (j < kept) {
                    if (starts[j] == at) {
                        met = true;
                        break;
                    }
                } else {
                    while (q < later && laterStarts[q] < at) ++q;
                    if (q == later) break;
                    if (laterStarts[q] == at) {
                        met = true;
                        j = laterSlots[q];
                        break;
                    }
                    // Far from it, a pass at a time: a pass takes at most
                    // 63 bits, so it cannot go past the start unseen.
                    if (laterStarts[q] - at >= 64 && outEnd - first.out >= Pass::kSlots && first.p <= lastRefill) {
                        const std::ptrdiff_t n = pass.template Take<kSum>(first, steps, passPacked, first.out);
                        if (n == 0) goto done;
                        first.out += n;
                        at = first.Position(start);
                        continue;
                    }
                }
                if (first.out == outEnd || first.p > lastRefill) break;
                if (!TakeLongCode<kSum>(first, steps, packed, first.out)) goto done;
                ++first.out;
                at = first.Position(start);
            }
            // From the meeting on, the second walk's values are the
            // stream's up to its end or the first prefix it went past after
            // the meeting: the stream's next code, where the first walk
            // goes on (and stops, as the second did).
            std::uint32_t upTo = static_cast<std::uint32_t>(second.out - ahead);
            std::uint32_t r = 0;
            while (r < restarts && restartedAt[r] <= j) ++r;
            if (r < restarts) upTo = restartedAt[r];
            // A miss counts only where the second walk kept all its first
            // code starts: a short round (at a segment's end) gives it less
            // of a chance than the stream's codes.
            if (met) {
                aloneAfterMiss = 1;
            } else if (kept == kMeetCodes) {
                alone = aloneAfterMiss;
                if (aloneAfterMiss < kMostRoundsAlone) aloneAfterMiss *= 2;
            }
            if (met && static_cast<std::uint64_t>(outEnd - first.out) >= upTo - j) {
                if (kSum) {
                    for (std::uint32_t k = j; k < upTo; ++k) *first.out++ = (first.total += ahead[k]);
                } else {
                    for (std::uint32_t k = j; k < upTo; ++k) *first.out++ = ahead[k];
                }
                if (r < restarts) {
                    first.MoveTo(start, stoppedFrom[r]);
                } else {
                    first.p = second.p;
                    first.window = second.window;
                    first.count = second.count;
                }
            }
            const std::uint64_t walked = first.Position(start) - from;
            const std::uint64_t made = static_cast<std::uint64_t>(first.out - firstFrom);
            if (made > 0) sixteenths = walked * 16 / made;
            if (sixteenths == 0) sixteenths = 1;
        }
    }
    WalkAlone<kSum, Pass>(pass, first, lastRefill, outEnd, steps, passPacked, lastRefill + 8);
done:
    // The last slots, where fewer are left than a pass may write: a code at
    // a time, so that a segment's kernel fills it (one left short looks to
    // the segment choice as if the kernel had stopped by itself).
    while (outEnd - first.out > 0 && outEnd - first.out < Pass::kSlots && first.p <= lastRefill &&
           TakeLongCode<kSum>(first, steps, packed, first.out))
        ++first.out;
    a.roundsAlone = alone;
    a.roundsAfterMiss = aloneAfterMiss;
    w.p = first.p;
    w.bits = first.window;
    w.count = first.count;
    return FastKernelStops(a, first.out, first.total, w);
}

}  // namespace

}  // namespace COMPRESS
}  // namespace QUOR
