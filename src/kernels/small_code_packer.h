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
// after one with a raw code is coded a value a step without a branch on the
// class; a stretch after one without goes by pairs, branching to the raw
// path where a pair holds a raw code. Where raw codes and short ones mix,
// that branch would go wrong about every other value.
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
    // step without a branch on the class where the last stretch held a raw
    // code (kMixStretch).
    void PutPairs(const std::uint32_t* values, std::uint32_t from, std::uint32_t to)
    {
        while (from < to) {
            const std::uint32_t stop = to - from > kMixStretch ? from + kMixStretch : to;
            sawRaw_ = sawRaw_ ? PutEachWithoutBranch(values, from, stop) : PutEachPair(values, from, stop);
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
    // A pair a step, through the table; a pair holding a raw code goes a
    // value at a time. Whether there was one.
    bool PutEachPair(const std::uint32_t* values, std::uint32_t from, std::uint32_t to)
    {
        bool raw = false;
        for (std::uint32_t i = from; i < to; i += 2) {
            const std::uint32_t first = values[i] + offset_;
            const std::uint32_t second = values[i + 1] + offset_;
            if (first < span_ && second < span_) {
                acc_ |= codes_[first] >> used_;
                used_ += lengths_[first];
                acc_ |= codes_[second] >> used_;
                used_ += lengths_[second];
                Store();
            } else {
                raw = true;
                PutValue(values[i]);
                PutValue(values[i + 1]);
            }
        }
        return raw;
    }

    // A value a step, one store each, the table's code or the raw one picked
    // by masks: a raw code (at most 48 bits) fits beside the fewer than 8
    // bits left. Whether there was a raw code.
    bool PutEachWithoutBranch(const std::uint32_t* values, std::uint32_t from, std::uint32_t to)
    {
        std::uint32_t raws = 0;
        for (std::uint32_t i = from; i < to; ++i) {
            const std::uint32_t value = values[i];
            const std::uint32_t at = value + offset_;
            const std::uint32_t small = at < span_;
            const std::uint32_t keep = 0u - small;
            // Entry 0 stands in for a raw code, so the look-up stays inside.
            const std::uint32_t index = at & keep;
            const std::uint64_t keepWide = 0 - std::uint64_t(small);
            const std::uint64_t raw = ((std::uint64_t(1) << 32) | value) << (64 - rawLength_);
            acc_ |= ((codes_[index] & keepWide) | (raw & ~keepWide)) >> used_;
            used_ += rawLength_ ^ ((lengths_[index] ^ rawLength_) & keep);
            raws += small ^ 1u;
            Store();
        }
        return raws != 0;
    }

    void Store()
    {
        StoreBigEndian64(out_, acc_);
        out_ += used_ >> 3;
        acc_ <<= used_ & 56;
        used_ &= 7;
    }

    void PutValue(std::uint32_t value)
    {
        const std::uint32_t at = value + offset_;
        if (at < span_) {
            Put(codes_[at], lengths_[at]);
        } else {
            // The raw prefix's one bit above the value's 32 bits.
            Store();
            acc_ |= ((std::uint64_t(1) << 32) | value) << (64 - used_ - rawLength_);
            used_ += rawLength_;
            Store();
        }
    }

    const std::uint64_t* const codes_;
    const std::uint8_t* const lengths_;
    const std::uint32_t offset_, span_, rawLength_;
    std::uint8_t* const wordAligned_;
    std::uint8_t* out_;
    std::uint64_t acc_;
    std::uint32_t used_;
    // Whether the last stretch of pairs held a raw code.
    bool sawRaw_ = false;
};

}  // namespace
}  // namespace COMPRESS
}  // namespace QUOR
