#include "variable_coder.h"

#include "block_format.h"
#include "word_access.h"
#include "small_code_groups.h"

namespace QUOR {
namespace COMPRESS {

namespace {

// The small-difference table covers magnitudes below this, when their codes
// are at most kLongestSmallCode bits long.
constexpr std::uint32_t kSmallTableLimit = 4096;
constexpr std::uint32_t kLongestSmallCode = 24;
// The fast loop stops this many values before the end, so that every 8-byte
// store it makes lands inside the stream the reference writes: the values
// left and the end code still take at least 8 bytes.
constexpr std::uint32_t kTailValues = 64;

}  // namespace

VariableCoder::VariableCoder(const DetermineCodeAndBase& table)
    : CVLIEncoder(table.HeaderSize()), codeTable(table), signBits(1), small(SmallCodesFor(codeTable, signBits))
{
}

std::shared_ptr<const VariableCoder::SmallCodes> VariableCoder::SmallCodesFor(const DetermineCodeAndBase& table,
                                                                             std::uint32_t signBits)
{
    if (IsDefaultCodeTable(table) && signBits == 1) {
        // Built once, on first use, for every coder of the built-in table.
        static const std::shared_ptr<const SmallCodes> shared = BuildSmallCodes(table, 1);
        return shared;
    }
    return BuildSmallCodes(table, signBits);
}

std::shared_ptr<const VariableCoder::SmallCodes> VariableCoder::BuildSmallCodes(const DetermineCodeAndBase& codeTable,
                                                                               std::uint32_t signBits)
{
    auto table = std::make_shared<SmallCodes>();
    std::vector<std::uint64_t>& smallCodes = table->codes;
    std::vector<std::uint8_t>& smallLengths = table->lengths;
    std::uint32_t& smallLimit = table->limit;
    std::uint32_t& rawPrefix = table->rawPrefix;
    const std::vector<std::uint32_t>& limits = codeTable.GetLimits();
    const std::vector<std::uint32_t>& widths = codeTable.GetBitWidths();
    const std::vector<std::uint32_t>& codes = codeTable.GetCodes();
    const std::size_t last = widths.size() - 1;

    // The table reaches up to the first magnitude whose code is too long for
    // it, or that is raw.
    smallLimit = 0;
    for (std::size_t k = 0; k < last; ++k) {
        const std::uint32_t length = codes[k] + (widths[k] == 0 ? 0 : widths[k] + signBits);
        if (length > kLongestSmallCode || limits[k] > kSmallTableLimit) break;
        smallLimit = limits[k];
    }
    rawPrefix = (smallLimit == limits[last - 1] && widths[last] >= 32 && codes[last] + 32 <= 48) ? codes[last] : 0;

    smallCodes.assign(smallLimit == 0 ? 0 : 2 * smallLimit - 1, 0);
    smallLengths.assign(smallCodes.size(), 0);
    for (std::size_t i = 0; i < smallCodes.size(); ++i) {
        const std::uint32_t value = static_cast<std::uint32_t>(i) - (smallLimit - 1);
        std::uint32_t code = 0, width = 0;
        const std::uint32_t base = codeTable.CodeForValue(value, code, width);
        // The prefix's one bit, then the payload with the sign at its end.
        std::uint32_t bits = 1, length = code;
        if (width > 0) {
            bits = (1u << (width + signBits)) | MakePayload(value, base);
            length += width + signBits;
        }
        smallCodes[i] = std::uint64_t(bits) << (64 - length);
        smallLengths[i] = static_cast<std::uint8_t>(length);
    }
    // The tiny codes, when the small-code table holds them all and none is
    // longer than a wide kernel takes.
    table->tiny = smallLimit > kTinyCodes - kTinyOffset;
    for (std::uint32_t j = 0; table->tiny && j < kTinyCodes; ++j) {
        const std::uint32_t at = j - kTinyOffset + (smallLimit - 1);
        const std::uint32_t length = smallLengths[at];
        table->tiny = length <= kLongestTinyCode;
        table->tinyCodes[j] = static_cast<std::uint32_t>(smallCodes[at] >> (64 - length)) << 8 | length;
    }
    return table;
}

void VariableCoder::Begin(std::uint8_t* buffer, std::uint32_t size)
{
    CVLIEncoder::Begin(buffer, size);
    WriteTableHeader();
}

void VariableCoder::WriteTableHeader()
{
    for (std::uint32_t width : codeTable.GetBitWidths()) WriteBits(width, 8);
    for (std::uint32_t code : codeTable.GetCodes()) WriteBits(code, 8);
    WriteBits(codeTable.GetSeparateZero(), 32);
}

void VariableCoder::WriteValue(std::uint32_t v)
{
    std::uint32_t code = 0;
    std::uint32_t width = 0;
    const std::uint32_t base = codeTable.CodeForValue(v, code, width);
    WriteBits(1, code);
    if (width == 0) return;
    if (width < 32)
        WriteBits(MakePayload(v, base), width + signBits);
    else
        WriteRaw(v);
}

std::int32_t VariableCoder::Encode(const std::uint32_t* values, std::uint32_t count)
{
    EncodePart(values, count);
    return EncodeEnd();
}

void VariableCoder::EncodePart(const std::uint32_t* values, std::uint32_t count)
{
    const std::uint32_t done = EncodeFast(values, count);
    for (std::uint32_t i = done; i < count; ++i) WriteValue(values[i]);
}

std::int32_t VariableCoder::EncodeEnd()
{
    WriteBits(EndCode, EndCodeLength);
    Finish();
    return static_cast<std::int32_t>((totalBits + 25) / 8);
}

std::uint32_t VariableCoder::EncodeFast(const std::uint32_t* values, std::uint32_t count)
{
    const std::uint32_t smallLimit = small->limit;
    const std::uint32_t rawPrefix = small->rawPrefix;
    if (count <= kTailValues || smallLimit == 0 || rawPrefix == 0) return 0;
    // Pairs of values; whatever is left goes to the careful tail.
    const std::uint32_t* const end = values + ((count - kTailValues) & ~1u);
    const std::uint64_t* const codes = small->codes.data();
    const std::uint8_t* const lengths = small->lengths.data();
    const std::uint32_t span = 2 * smallLimit - 1;
    const std::uint32_t offset = smallLimit - 1;
    const std::uint64_t rawMark = std::uint64_t(1) << 32;  // the raw prefix's one bit above the value

    // The accumulator: its first `used` bits, left-aligned, are the stream
    // from byte `out` on; every bit below them is zero. After each store
    // whole bytes leave it, so `used` stays below 8 and two codes of up to
    // 24 bits, or one raw code of up to 48, fit.
    std::uint8_t* out = cursor;
    std::uint64_t acc = std::uint64_t(currentWord) << 32;
    std::uint32_t used = bitsUsed;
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
#if defined(QUOR_KERNELS_AVX512)
    if (__builtin_cpu_supports("avx2")) {
        const SmallCodeView view{codes, lengths, small->tinyCodes, small->tiny, smallLimit, rawPrefix};
        PackerState state{out, acc, used};
        const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl");
        v += (wide ? EncodeGroupsAvx512 : EncodeGroupsAvx2)(values, static_cast<std::uint32_t>(end - values), view, state);
        out = state.out;
        acc = state.acc;
        used = state.used;
    }
#endif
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
    const std::uint64_t bit = static_cast<std::uint64_t>(out - bufferStart) * 8 + used;
    std::uint8_t* const wordStart = bufferStart + (bit / 32) * 4;
    std::uint32_t word = 0;
    std::uint32_t shift = 24;
    for (std::uint8_t* b = wordStart; b < out; ++b, shift -= 8) word |= std::uint32_t(*b) << shift;
    word |= static_cast<std::uint32_t>(acc >> 32) >> (24 - shift);
    totalBits += static_cast<std::uint32_t>(8 * (wordStart - cursor));
    cursor = wordStart;
    bitsUsed = static_cast<std::uint32_t>(bit % 32);
    currentWord = word;
    return static_cast<std::uint32_t>(v - values);
}

std::int32_t VariableCoder::EncodeBitwise(const std::uint32_t* values, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) WriteValue(values[i]);
    WriteBits(EndCode, EndCodeLength);
    Finish();
    return static_cast<std::int32_t>((totalBits + 25) / 8);
}

}  // namespace COMPRESS
}  // namespace QUOR
