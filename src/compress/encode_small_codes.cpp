// Encoding kernel for differences of small magnitude (baseline x86-64, any
// CPU): two table look-ups and one 8-byte store a pair of values; raw codes
// are written whole. It stops kEncodeTailValues values before the end and
// leaves those to the careful path, VariableCoder's WriteValue.
//
// A new kernel gets a file of its own beside this one; kernels.h tells where
// it is registered and how it is tested.
#include "bit_access.h"
#include "encode_tables.h"
#include "kernels.h"

namespace QUOR {
namespace COMPRESS {

KernelStatus EncodeSmallCodes(EncodeArgs& a)
{
    const EncodeTables& t = *a.tables;
    const std::uint32_t smallLimit = t.limit;
    const std::uint32_t rawPrefix = t.rawPrefix;
    if (a.count - a.done <= kEncodeTailValues || smallLimit == 0 || rawPrefix == 0) return KernelStatus::HandOver;
    // Pairs of values; whatever is left goes to the careful tail.
    const std::uint32_t* const values = a.values + a.done;
    const std::uint32_t* const end = values + ((a.count - a.done - kEncodeTailValues) & ~1u);
    const std::uint64_t* const codes = t.codes.data();
    const std::uint8_t* const lengths = t.lengths.data();
    const std::uint32_t span = 2 * smallLimit - 1;
    const std::uint32_t offset = smallLimit - 1;
    const std::uint64_t rawMark = std::uint64_t(1) << 32;  // the raw prefix's one bit above the value

    // The accumulator: its first `used` bits, left-aligned, are the stream
    // from byte `out` on; every bit below them is zero. After each store
    // whole bytes leave it, so `used` stays below 8 and two codes of up to
    // 24 bits, or one raw code of up to 48, fit.
    std::uint8_t* const wordAligned = a.cursor;
    std::uint8_t* out = a.cursor;
    std::uint64_t acc = std::uint64_t(a.currentWord) << 32;
    std::uint32_t used = a.bitsUsed;
    auto store = [&] {
        StoreBigEndian64(out, acc);
        out += used >> 3;
        acc <<= used & 56;
        used &= 7;
    };
    store();

    const std::uint32_t rawLength = rawPrefix + 32;
    auto putRaw = [&](std::uint32_t value) {
        store();
        acc |= (rawMark | value) << (64 - used - rawLength);
        used += rawLength;
        store();
    };
    const std::uint32_t* v = values;
    for (; v < end; v += 2) {
        const std::uint32_t first = v[0] + offset;
        const std::uint32_t second = v[1] + offset;
        if (first < span && second < span) {
            acc |= codes[first] >> used;
            used += lengths[first];
            acc |= codes[second] >> used;
            used += lengths[second];
            store();
            continue;
        }
        if (first < span) {
            acc |= codes[first] >> used;
            used += lengths[first];
        } else {
            putRaw(v[0]);
        }
        if (second < span) {
            acc |= codes[second] >> used;
            used += lengths[second];
            store();
        } else {
            putRaw(v[1]);
        }
    }
    store();

    // Hand the position back to the bit writer: whole words stored, the
    // partly filled word in currentWord.
    const std::uint64_t bit = static_cast<std::uint64_t>(out - wordAligned) * 8 + used;
    std::uint8_t* const wordStart = wordAligned + (bit / 32) * 4;
    std::uint32_t word = 0;
    std::uint32_t shift = 24;
    for (std::uint8_t* b = wordStart; b < out; ++b, shift -= 8) word |= std::uint32_t(*b) << shift;
    word |= static_cast<std::uint32_t>(acc >> 32) >> (24 - shift);
    a.cursor = wordStart;
    a.bitsUsed = static_cast<std::uint32_t>(bit % 32);
    a.currentWord = word;
    a.done += static_cast<std::uint32_t>(v - values);
    return KernelStatus::HandOver;
}

}  // namespace COMPRESS
}  // namespace QUOR
