// The packer the encoding kernels share: codes put one after another into
// a 64-bit accumulator, eight bytes stored after each; pairs of values
// through the small-code table (the baseline kernel, and the wide kernels'
// groups their vector paths leave); a value a step without a branch on the
// class, for stretches that mix raw codes with short ones; pairs of codes the
// AVX-512 kernel worked out in its lanes; runs of 64 one-bit codes; and taking
// the bit writer's state from EncodeArgs and handing it back.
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
// Where a kernel cannot work codes out in its lanes (EncodeTables::laneCodes
// unset), a stretch of kScalarStretch values whose raw codes number from
// kMixedFrom to kMixedTo goes a value a step without a branch on the class
// (PutStretch) rather than by pairs. Where raw codes and short ones mix
// evenly, the pairs' branch goes wrong about every other pair and the
// branch-free way, though it takes about twice the instructions a value, is
// up to 2.7 times as fast; where raw codes are rare or nearly every code is
// raw, the branch is mostly right and pairs are faster (measured on the
// sweep's mixtures, walks and random values).
constexpr std::uint32_t kMixedFrom = 8;
constexpr std::uint32_t kMixedTo = 58;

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

    // values[from] to values[to - 1], to - from even, a pair a step as the
    // baseline kernel codes them.
    void PutPairs(const std::uint32_t* values, std::uint32_t from, std::uint32_t to)
    {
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
                PutValue(values[i]);
                PutValue(values[i + 1]);
            }
        }
    }

    // The kScalarStretch values from values[from] on, of which `raws` are raw:
    // a value a step where raw codes mix with short ones, else by pairs.
    void PutStretch(const std::uint32_t* values, std::uint32_t from, std::uint32_t raws)
    {
        if (raws >= kMixedFrom && raws <= kMixedTo)
            PutEach(values, from, from + kScalarStretch);
        else
            PutPairs(values, from, from + kScalarStretch);
    }

    // values[from] to values[to - 1], a value a step, one store each,
    // without a branch on the class: a raw value takes the table's entry past
    // the small codes (its prefix) and its 32 bits below, unmasked; a small
    // one takes its own entry and nothing. A raw code (at most 48 bits) fits
    // beside the fewer than 8 bits left.
    void PutEach(const std::uint32_t* values, std::uint32_t from, std::uint32_t to)
    {
        // The position in locals: the compiler must assume a byte store may
        // change any member, and would reload and store them around each.
        const std::uint64_t* const codes = codes_;
        const std::uint8_t* const lengths = lengths_;
        const std::uint32_t offset = offset_, span = span_;
        const std::uint32_t rawShift = 64 - rawLength_;
        std::uint8_t* out = out_;
        std::uint64_t acc = acc_;
        std::uint32_t used = used_;
        for (std::uint32_t i = from; i < to; ++i) {
            const std::uint32_t value = values[i];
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
        out_ = out;
        acc_ = acc;
        used_ = used;
    }

    // 64 codes of one bit, 1 each: 64 differences of 0 where the table codes
    // 0 that way (EncodeTables::zeroIsOneBit). Eight whole bytes of ones.
    void PutOnes64()
    {
        StoreBigEndian64(out_, acc_ | (~std::uint64_t(0) >> used_));
        out_ += 8;
        acc_ = ~(~std::uint64_t(0) >> used_);
    }

    // The position, for a kernel that lays out whole bytes itself: the byte
    // the pending bits go to, those bits left-aligned (every bit below them
    // zero), and how many they are (fewer than 8).
    std::uint8_t* Position() const { return out_; }
    std::uint64_t Pending() const { return acc_; }
    std::uint32_t PendingBits() const { return used_; }
    // On past `bytes` whole bytes that such a kernel wrote from Position()
    // on, with `pending` (left-aligned, `pendingBits` of them) to follow.
    void Skip(std::uint32_t bytes, std::uint64_t pending, std::uint32_t pendingBits)
    {
        out_ += bytes;
        acc_ = pending;
        used_ = pendingBits;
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
};

}  // namespace
}  // namespace COMPRESS
}  // namespace QUOR
