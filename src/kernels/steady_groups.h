// What the wide encoding kernels' steady groups share (sixteen differences
// of one class, laid out whole in vector registers: EncodeTables::
// SteadyClass): when runs of them are looked for, where a run leaves the
// stream, the group a run steps over, and the kernels' loop that runs them
// between stretches of their other ways.
// In kernels/; included by avx2/ and avx512/encode_small_codes*.cpp alone.
//
// Everything here has internal linkage, so that each kernel file, built with
// its own instruction set's flags, keeps its own copy.
#pragma once

#include <cstdint>

#include "format/bit_access.h"
#include "coding_kernel.h"
#include "encode_tables.h"
#include "small_code_packer.h"

namespace QUOR {
namespace COMPRESS {
namespace {

// A steady group's first store may be whole (up to 64 bytes, past the
// group's own bytes) when this many values follow it: they fill at least
// 64 bytes of stream.
constexpr std::uint32_t kWholeStoreAfter = 512;
// Steady groups are laid out only where this many values from a group on
// are of its class (for a run or two the setting up does not pay). After a
// look for them fails, the next is kSteadyLookEvery values on, twice as far
// after each further failure, up to kLongestSteadyLook: each look and the
// kernel's return to its other ways cost about 100 cycles, 7% of 512
// values of short codes.
constexpr std::uint32_t kSteadyLookAhead = 64;
constexpr std::uint32_t kSteadyLookEvery = 512;
constexpr std::uint32_t kLongestSteadyLook = 8192;

// Where a run of steady groups left the stream. The packer's position goes
// in and out of a run by value, not as the packer: a packer whose address
// escaped would keep its position in memory all through the kernel's other
// ways.
struct SteadyRun {
    std::uint32_t next;         // the index after the last group
    std::uint8_t* out;          // where the pending bits go
    std::uint64_t pending;      // left-aligned
    std::uint32_t pendingBits;  // fewer than 8
};

// values[i] to values[i + 15], whatever their classes, a value a step
// without a branch on the class (as SmallCodePacker::PutEach), from the
// position (out, pending, pendingBits); returns the position after them.
// By value, not through references: a position whose address a call took
// would be kept in memory across the run's loop, every vector store being
// one that might change it (a store and a load on the loop's path).
SteadyRun PutGroupEach(const EncodeTables& t, const std::uint32_t* values, std::uint32_t i, std::uint8_t* out,
                       std::uint64_t pending, std::uint32_t pendingBits)
{
    const std::uint64_t* const codes = t.codes.data();
    const std::uint8_t* const lengths = t.lengths.data();
    const std::uint32_t offset = t.limit - 1, span = 2 * t.limit - 1;
    const std::uint32_t rawShift = 64 - (t.rawPrefix + 32);
    std::uint64_t acc = pending;
    std::uint32_t used = pendingBits;
    for (std::uint32_t j = i; j < i + 16; ++j) {
        const std::uint32_t value = values[j];
        const std::uint32_t at = value + offset;
        const std::uint32_t raw = at >= span;
        const std::uint32_t index = raw ? span : at;
        const std::uint64_t bits = (std::uint64_t(value) << rawShift) & (0 - std::uint64_t(raw));
        acc |= (codes[index] | bits) >> used;
        used += lengths[index];
        StoreBigEndian64(out, acc);
        out += used >> 3;
        acc <<= used & 56;
        used &= 7;
    }
    return {i + 16, out, acc, used};
}

// A wide kernel's look for a steady run at values[at] (the class, or
// nullptr), its run of steady groups from values[i] on (which may take no
// group, where too few values are left), and its other ways: a kernel of
// its own, in a file of its own.
using SteadyLook = const EncodeTables::SteadyClass* (*)(const EncodeTables& t, const std::uint32_t* values,
                                                        std::uint32_t at, std::uint32_t count);
using SteadyGroups = SteadyRun (*)(const EncodeTables& t, const EncodeTables::SteadyClass& s,
                                   const std::uint32_t* values, std::uint32_t i, std::uint32_t count,
                                   std::uint8_t* out, std::uint64_t pending, std::uint32_t carryBits,
                                   InputAhead& ahead);

// The other ways for the next n values (n even): that kernel, told that the
// values end n on (and the kEncodeTailValues after them), codes them all.
// Kept in a file of its own, it is the loop it was before steady groups
// came beside it: in one file with them the compiler kept more of it in
// memory, and data of other shapes went 5 to 20% slower.
void PutOtherWays(EncodeArgs& a, EncodeKernel otherWays, std::uint32_t n)
{
    const std::uint32_t count = a.count;
    a.count = a.done + n + kEncodeTailValues;
    otherWays(a);
    a.count = count;
}

// The wide kernels' loop: steady runs where a look finds one, the other
// ways between them. After a look that fails, the next is kSteadyLookEvery
// values on, twice as far after each further failure, up to
// kLongestSteadyLook. kGroup: the values the other ways take at a time.
template <std::uint32_t kGroup>
KernelStatus EncodeWithSteadyGroups(EncodeArgs& a, SteadyLook look, SteadyGroups groups, EncodeKernel otherWays)
{
    const EncodeTables& t = *a.tables;
    const std::uint32_t* const values = a.values + a.done;
    const std::uint32_t count = SmallCodeCount(a);
    if (count == 0) return KernelStatus::HandOver;
    std::uint32_t i = 0;
    std::uint32_t lookEvery = kSteadyLookEvery;
    while (i + kGroup <= count) {
        if (t.steadyGroups)
            if (const EncodeTables::SteadyClass* s = look(t, values, i, count)) {
                SmallCodePacker p(a);
                std::uint8_t* const start = p.Position();
                const SteadyRun run =
                    groups(t, *s, values, i, count, start, p.Pending(), p.PendingBits(), a.ahead);
                p.Skip(static_cast<std::uint32_t>(run.out - start), run.pending, run.pendingBits);
                p.HandBack(a, run.next - i);
                if (run.next != i) {
                    i = run.next;
                    lookEvery = kSteadyLookEvery;
                    continue;
                }
            }
        const std::uint32_t stop = t.steadyGroups && count - i > lookEvery ? i + lookEvery : count;
        lookEvery = 2 * lookEvery < kLongestSteadyLook ? 2 * lookEvery : kLongestSteadyLook;
        PutOtherWays(a, otherWays, stop - i);
        i = stop;
    }
    if (i < count) PutOtherWays(a, otherWays, count - i);
    return KernelStatus::HandOver;
}

}  // namespace
}  // namespace COMPRESS
}  // namespace QUOR
