// The packer the encoding kernels share: codes put one after another into
// a 64-bit accumulator, eight bytes stored after each; pairs of values
// through the small-code table (the baseline kernel, and the wide kernels'
// groups their vector paths leave), or a value a step without a branch
// where raw codes mix in; runs of 64 one-bit codes; and taking the bit
// writer's state from EncodeArgs and handing it back.
// In kernels/; included by the encoding kernels alone (baseline/, avx2/,
// avx512/).
//
// Everything here has internal linkage, so that each kernel file, built with
// its own instruction set's flags, keeps its own copy: an inline function
// with external linkage could be shared between files built for different
// sets, and one of them then run where its instructions are missing.
#pragma once

#include <cstdint>

#include "format/bit_access.h"
#include "coding_kernel.h"
#include "encode_tables.h"

namespace QUOR {
namespace COMPRESS {
namespace {

// After a group with a longer code, this many values go through the scalar
// pairs before the next vector test.
constexpr std::uint32_t kScalarStretch = 64;
// The scalar pairs go by stretches of this many values (even). A stretch
// after one that mixed raw codes with others is coded a value a step
// without a branch on the class; any other goes by pairs, branching to the
// raw path where a pair holds a raw code. Where raw codes and short ones
// mix, that branch would go wrong about every other value; where they do
// not, it is always right and the pairs are cheaper.
constexpr std::uint32_t kMixStretch = 64;

// The accumulator's first `used` bits (fewer than 8 between codes),
// left-aligned, are the stream from byte out on; every bit below them is
// zero. After each store whole bytes leave it, so two codes of up to 24
// bits, a merged code of up to 56 or one raw code of up to 48 fit.
// How many values from a.done on an encoding kernel codes: an even number
// that leaves at least kEncodeTailValues to the careful path; 0 where too
// few are left or the tables have no small codes to pack.
std::uint32_t SmallCodeCount(const EncodeArgs& a)
{
    const EncodeTables& t = *a.tables;
    if (a.count - a.done <= kEncodeTailValues || t.limit == 0 || t.rawPrefix == 0) return 0;
    return (a.count - a.done - kEncodeTailValues) & ~1u;
}

class SmallCodePacker {
public:
    explicit SmallCodePacker(const EncodeArgs& a)
        : codes_(a.tables->codes.data()),
          lengths_(a.tables->lengths.data()),
          offset_(a.tables->limit - 1),
          span_(2 * a.tables->limit - 1),
          rawLength_(a.tables->rawPrefix + 32),
          wordAligned_(a.cursor),
          out_(a.cursor),
          acc_(std::uint64_t(a.currentWord) << 32),
          used_(a.bitsUsed)
    {
        Store();
    }

    // A code of at most 56 bits, left-aligned.
    void Put(std::uint64_t leftAligned, std::uint64_t length)
    {
        acc_ |= leftAligned >> used_;
        used_ += static_cast<std::uint32_t>(length);
        Store();
    }

    // values[from] to values[to - 1], to - from even: by pairs, or a value a
    // step without a branch on the class where the last stretch mixed raw
    // codes with others (kMixStretch).
    void PutPairs(const std::uint32_t* values, std::uint32_t from, std::uint32_t to)
    {
        while (from < to) {
            const std::uint32_t stop = to - from > kMixStretch ? from + kMixStretch : to;
            const std::uint32_t raws = mixed_ ? PutEachWithoutBranch(values, from, stop) : PutEachPair(values, from, stop);
            mixed_ = raws != 0 && raws != stop - from;
            from = stop;
        }
    }

    // 64 codes of one bit, 1 each: 64 differences of 0 where the table codes
    // 0 that way (EncodeTables::zeroIsOneBit). Eight whole bytes of ones.
    void PutOnes64()
    {
        StoreBigEndian64(out_, acc_ | (~std::uint64_t(0) >> used_));
        out_ += 8;
        acc_ = ~(~std::uint64_t(0) >> used_);
    }

    // Hands the position back to the bit writer (whole words stored, the
    // partly filled word in currentWord), with `coded` more values done.
    void HandBack(EncodeArgs& a, std::uint32_t coded)
    {
        Store();
        const std::uint64_t bit = static_cast<std::uint64_t>(out_ - wordAligned_) * 8 + used_;
        std::uint8_t* const wordStart = wordAligned_ + (bit / 32) * 4;
        std::uint32_t word = 0;
        std::uint32_t shift = 24;
        for (std::uint8_t* b = wordStart; b < out_; ++b, shift -= 8) word |= std::uint32_t(*b) << shift;
        word |= static_cast<std::uint32_t>(acc_ >> 32) >> (24 - shift);
        a.cursor = wordStart;
        a.bitsUsed = static_cast<std::uint32_t>(bit % 32);
        a.currentWord = word;
        a.done += coded;
    }

private:
    // The packer's position, copied into locals for the loops below: the
    // compiler must assume a byte store may change any member, and would
    // reload and store them around every one.
    struct Position {
        std::uint8_t* out;
        std::uint64_t acc;
        std::uint32_t used;

        void Store()
        {
            StoreBigEndian64(out, acc);
            out += used >> 3;
            acc <<= used & 56;
            used &= 7;
        }
    };

    // A pair a step, through the table; a pair holding a raw code goes a
    // value at a time. Returns how many raw codes there were.
    std::uint32_t PutEachPair(const std::uint32_t* values, std::uint32_t from, std::uint32_t to)
    {
        const std::uint64_t* const codes = codes_;
        const std::uint8_t* const lengths = lengths_;
        const std::uint32_t offset = offset_, span = span_, rawLength = rawLength_;
        Position p{out_, acc_, used_};
        auto putValue = [&](std::uint32_t value) {
            const std::uint32_t at = value + offset;
            if (at < span) {
                p.acc |= codes[at] >> p.used;
                p.used += lengths[at];
            } else {
                // The raw prefix's one bit above the value's 32 bits.
                p.acc |= ((std::uint64_t(1) << 32) | value) << (64 - p.used - rawLength);
                p.used += rawLength;
            }
            p.Store();
        };
        std::uint32_t raws = 0;
        for (std::uint32_t i = from; i < to; i += 2) {
            const std::uint32_t first = values[i] + offset;
            const std::uint32_t second = values[i + 1] + offset;
            if (first < span && second < span) {
                p.acc |= codes[first] >> p.used;
                p.used += lengths[first];
                p.acc |= codes[second] >> p.used;
                p.used += lengths[second];
                p.Store();
            } else {
                raws += (first >= span) + (second >= span);
                putValue(values[i]);
                putValue(values[i + 1]);
            }
        }
        out_ = p.out;
        acc_ = p.acc;
        used_ = p.used;
        return raws;
    }

    // A value a step, one store each, the table's code or the raw one picked
    // by masks: a raw code (at most 48 bits) fits beside the fewer than 8
    // bits left. Returns how many raw codes there were.
    std::uint32_t PutEachWithoutBranch(const std::uint32_t* values, std::uint32_t from, std::uint32_t to)
    {
        const std::uint64_t* const codes = codes_;
        const std::uint8_t* const lengths = lengths_;
        const std::uint32_t offset = offset_, span = span_, rawLength = rawLength_;
        const std::uint32_t rawShift = 64 - rawLength;
        Position p{out_, acc_, used_};
        std::uint32_t raws = 0;
        for (std::uint32_t i = from; i < to; ++i) {
            const std::uint32_t value = values[i];
            const std::uint32_t at = value + offset;
            const std::uint32_t small = at < span;
            const std::uint32_t keep = 0u - small;
            // Entry 0 stands in for a raw code, so the look-up stays inside.
            const std::uint32_t index = at & keep;
            const std::uint64_t keepWide = 0 - std::uint64_t(small);
            const std::uint64_t raw = ((std::uint64_t(1) << 32) | value) << rawShift;
            p.acc |= ((codes[index] & keepWide) | (raw & ~keepWide)) >> p.used;
            p.used += rawLength ^ ((lengths[index] ^ rawLength) & keep);
            raws += small ^ 1u;
            p.Store();
        }
        out_ = p.out;
        acc_ = p.acc;
        used_ = p.used;
        return raws;
    }

    void Store()
    {
        Position p{out_, acc_, used_};
        p.Store();
        out_ = p.out;
        acc_ = p.acc;
        used_ = p.used;
    }

    const std::uint64_t* const codes_;
    const std::uint8_t* const lengths_;
    const std::uint32_t offset_, span_, rawLength_;
    std::uint8_t* const wordAligned_;
    std::uint8_t* out_;
    std::uint64_t acc_;
    std::uint32_t used_;
    // Whether the last stretch of pairs mixed raw codes with others.
    bool mixed_ = false;
};

}  // namespace
}  // namespace COMPRESS
}  // namespace QUOR
