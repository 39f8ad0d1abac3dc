// The loop the steady-length decoding kernels share: stretches whose codes
// all have one length (a clock ticking at a steady period, counters, ids a
// few apart, random data's raw codes), taken many codes at once.
//
// The loop finds the class of the code at its position, and with it the
// length L that the next codes are expected to have; code i of the run
// then starts at bit pos + i * L, without a walk from one code to the next.
// It takes codes of length L one at a time, checking each prefix, up to the
// first that has another length, and starts over there with that code's
// class. Once a run has gone on for kRunBeforeGroups codes, the kernel's
// Wide::Groups takes whole groups of codes from wide loads, checks every
// code's prefix in a group before it writes any of them, and stops before
// the first group with a bad prefix or past its bounds; the loop goes on
// from there a code at a time. A run of 1-bit codes (the value 0) goes up to
// 56 codes a step by counting the one bits at the top of the word.
//
// Everything here has internal linkage, so that each kernel file keeps its
// own copy, built with its own flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include "format/bit_access.h"
#include "decode_tables.h"
#include "decode_window.h"
#include "fill_run.h"

namespace QUOR {
namespace COMPRESS {
namespace {

// A class whose codes a run takes: the code at the top of a 64-bit word
// (CodeWord) has the value ((word >> payloadShift) & mask) + base, negated
// when word & signTest is not 0; its prefix holds when the top prefix bits
// of the word are 0...01.
struct SteadyClass {
    std::uint32_t prefix;
    std::uint32_t length;
    std::uint32_t payloadShift;
    std::uint32_t mask;
    std::uint32_t base;
    std::uint64_t signTest;
    bool raw;
};

// The code starting at bit pos at the top of a word, with at least 57 bits
// of the stream behind it: reads the 8 bytes from byte pos / 8 on.
inline std::uint64_t CodeWord(const std::uint8_t* stream, std::uint64_t pos)
{
    return LoadBigEndian64(stream + (pos >> 3)) << (pos & 7);
}

inline bool PrefixHolds(std::uint64_t word, const SteadyClass& c) { return (word >> (64 - c.prefix)) == 1; }

inline std::uint32_t SteadyValue(std::uint64_t word, const SteadyClass& c)
{
    const std::uint32_t value = (static_cast<std::uint32_t>(word >> c.payloadShift) & c.mask) + c.base;
    return (word & c.signTest) != 0 ? 0u - value : value;
}

// Where a run may go: a code at bit pos is read from 8 bytes at pos / 8,
// which must lie before readLimit; a group of a wide kernel checks its own
// reads against the same limit.
struct SteadyBounds {
    const std::uint8_t* stream;
    std::uint64_t readLimit;   // bytes
    std::uint64_t lastCodeBit; // the last bit at which a code may start
    std::uint32_t* outEnd;
};

// Whole groups of four codes of length c.length, scalar: the baseline's
// wide step, and every kernel's where its vectors do not serve.
struct ScalarGroups {
    template <bool kSum>
    static void Groups(const SteadyClass& c, const SteadyBounds& b, std::uint64_t& pos, std::uint32_t*& out,
                       std::uint32_t& total)
    {
        if (c.raw)
            Of<kSum, true>(c, b, pos, out, total);
        else
            Of<kSum, false>(c, b, pos, out, total);
    }

    // kRaw: the class's value is its payload whole (a raw code's 32 bits), no
    // mask, base or sign to apply: random data took two thirds of the
    // instructions (29.5 to 19.8 a value), some 5% less time.
    template <bool kSum, bool kRaw>
    static void Of(const SteadyClass& c, const SteadyBounds& b, std::uint64_t& pos, std::uint32_t*& out,
                   std::uint32_t& total)
    {
        const auto value = [&c](std::uint64_t word) {
            return kRaw ? static_cast<std::uint32_t>(word >> c.payloadShift) : SteadyValue(word, c);
        };
        const std::uint64_t L = c.length;
        while (b.outEnd - out >= 4 && pos + 3 * L <= b.lastCodeBit) {
            const std::uint64_t w0 = CodeWord(b.stream, pos), w1 = CodeWord(b.stream, pos + L),
                                w2 = CodeWord(b.stream, pos + 2 * L), w3 = CodeWord(b.stream, pos + 3 * L);
            const std::uint32_t shift = 64 - c.prefix;
            if ((((w0 >> shift) ^ 1) | ((w1 >> shift) ^ 1) | ((w2 >> shift) ^ 1) | ((w3 >> shift) ^ 1)) != 0) return;
            const std::uint32_t v0 = value(w0), v1 = value(w1), v2 = value(w2), v3 = value(w3);
            if (kSum) {
                out[0] = total += v0;
                out[1] = total += v1;
                out[2] = total += v2;
                out[3] = total += v3;
            } else {
                out[0] = v0, out[1] = v1, out[2] = v2, out[3] = v3;
            }
            out += 4;
            pos += 4 * L;
        }
    }
};

// Codes of one length taken one at a time before a run goes on in groups:
// where lengths vary, the setting up of a wide kernel's groups would cost
// more than the groups gain.
constexpr std::uint32_t kRunBeforeGroups = 16;
// A kernel stops where runs break more often than every 32nd code: each
// code taken earns a 32nd of a break, each break spends a whole one, and
// the credit never grows beyond kBreaksAllowed breaks, so that a long steady
// stretch does not carry the kernel far into data of varied lengths. A code
// of another length costs its two breaks some 40 ns, as much as 25 codes
// take in the medium-code kernel: runs broken every eighth code (a walk's
// 1-bit codes among 7-bit ones, one in 17) went at twice that kernel's time.
constexpr std::ptrdiff_t kBreaksAllowed = 16;
constexpr std::ptrdiff_t kCodesABreak = 32;

template <bool kSum, typename Wide>
KernelStatus RunSteadyCodeLoop(DecodeArgs& a)
{
    if (!FastKernelCanStart(a)) return KernelStatus::HandOver;
    const TopBitSteps& steps = a.tables->topBitSteps;
    const SteadyBounds b{a.stream, a.readLimit, (a.readLimit - 8) * 8 + 7, a.output + a.writeLimit};
    std::uint64_t pos = a.bitPosition;
    std::uint32_t* out = a.output + a.written;
    std::uint32_t total = a.sum;
    // In codes: kCodesABreak of them a break.
    std::ptrdiff_t credit = kBreaksAllowed * kCodesABreak;
    std::uint32_t* lastBreak = out;
    while (pos <= b.lastCodeBit && out < b.outEnd) {
        // The class of the code here; one the table hands over (a long or
        // unknown prefix, the end code) goes to the careful kernel.
        const std::uint64_t word = CodeWord(b.stream, pos);
        const auto top = static_cast<std::uint32_t>(63 - LeadingZeros64(word));
        if (word == 0 || steps.length[top] == kHandOverLength) break;
        const SteadyClass c{64 - top, steps.length[top], steps.payloadShift[top], steps.mask[top],
                            steps.base[top], steps.signTest[top], steps.mask[top] == 0xFFFFFFFFu};
        if (c.length == 1) {
            // 1-bit codes: as many as the one bits at the top of the word,
            // up to the 56 that it surely holds, and on while the next word
            // starts with one too, without finding the class again. A run
            // of 32 or more goes by stores whose count does not depend on
            // its length.
            const std::uint32_t fill = kSum ? total : SteadyValue(word, c);
            for (std::uint64_t ones = word;;) {
                std::uint64_t n = LeadingZeros64(~ones);
                n = n < 56 ? n : 56;
                if (static_cast<std::uint64_t>(b.outEnd - out) < n) n = static_cast<std::uint64_t>(b.outEnd - out);
                if (n >= 32)
                    FillRunBetween<32, 56>(out, n, fill);
                else
                    FillRun(out, n, fill);
                out += n;
                pos += n;
                if (n < 56 || pos > b.lastCodeBit || out >= b.outEnd) break;
                ones = CodeWord(b.stream, pos);
                if (ones >> 63 == 0) break;
            }
            continue;
        }
        // One at a time, up to a code of another length or the bounds; a
        // run that goes on for kRunBeforeGroups codes goes on in groups.
        std::uint32_t run = 0;
        while (pos <= b.lastCodeBit && out < b.outEnd) {
            const std::uint64_t w = CodeWord(b.stream, pos);
            if (!PrefixHolds(w, c)) {
                // Where runs break more often than every eighth code, the
                // kernels for varied lengths take over.
                credit += out - lastBreak;
                if (credit > kBreaksAllowed * kCodesABreak) credit = kBreaksAllowed * kCodesABreak;
                credit -= kCodesABreak;
                lastBreak = out;
                if (credit < 0) goto done;
                break;
            }
            const std::uint32_t value = SteadyValue(w, c);
            *out++ = kSum ? (total += value) : value;
            pos += c.length;
            if (++run == kRunBeforeGroups) Wide::template Groups<kSum>(c, b, pos, out, total);
        }
    }
done:
    a.written = static_cast<std::uint32_t>(out - a.output);
    a.sum = total;
    a.bitPosition = pos;
    return KernelStatus::HandOver;
}

}  // namespace
}  // namespace COMPRESS
}  // namespace QUOR
