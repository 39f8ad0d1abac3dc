#include "variable_decoder.h"

#include "block_format.h"
#include "word_access.h"

namespace QUOR {
namespace COMPRESS {

namespace {

// The fast loop looks codes up by the next kPeekBits bits of the stream.
constexpr std::uint32_t kPeekBits = 12;
constexpr std::uint32_t kLengthBits = 0x3F;
constexpr std::uint32_t kNotWhole = 0x40;  // the code is longer than kPeekBits, or not one to decode fast
// After a refill the window holds at least 56 bits. The fast loop takes the
// codes up to this length from it, so that at least kPeekBits bits stay for
// a second, short code.
constexpr std::uint32_t kLongestFastCode = 56 - kPeekBits;

}  // namespace

VariableDecoder::VariableDecoder(const DetermineCodeAndBase& table) : CVLIDecoder(), codeTable(table), signBits(1)
{
    BuildFastTables();
}

void VariableDecoder::BuildFastTables()
{
    const std::vector<std::uint32_t>& index = codeTable.GetCodeIndex();
    const std::vector<std::uint32_t>& widths = codeTable.GetBitWidths();
    const std::vector<std::uint32_t>& bases = codeTable.GetBases();

    payloadClasses.assign(widths.size(), PayloadClass{0, 0, false});
    for (std::size_t k = 0; k < widths.size(); ++k) {
        const bool raw = widths[k] >= 32;
        const std::uint32_t payloadBits = raw ? 32 : (widths[k] == 0 ? 0 : widths[k] + signBits);
        payloadClasses[k] = PayloadClass{(std::uint64_t(1) << payloadBits) - 1, bases[k], raw};
    }

    nextCodes.assign(std::size_t(1) << kPeekBits, kNotWhole);
    for (std::uint32_t bits = 0; bits < nextCodes.size(); ++bits) {
        const std::uint32_t prefix = LeadingZeros32(bits << (32 - kPeekBits)) + 1;
        if (prefix > kPeekBits || prefix == EndCodeLength || prefix >= index.size()) continue;
        const std::uint32_t k = index[prefix];
        const PayloadClass& c = payloadClasses[k];
        const std::uint32_t payloadBits = c.raw ? 32 : (widths[k] == 0 ? 0 : widths[k] + signBits);
        const std::uint32_t length = prefix + payloadBits;
        if (length > kLongestFastCode) continue;
        if (!c.raw && length <= kPeekBits) {
            const std::uint32_t payload = (bits >> (kPeekBits - length)) & static_cast<std::uint32_t>(c.mask);
            const std::uint32_t value = payloadBits == 0 ? 0 : ValueFromPayload(payload, c.base);
            const auto signedValue = static_cast<std::int32_t>(value);
            if (signedValue >= -(1 << 23) && signedValue < (1 << 23)) {
                nextCodes[bits] = (value << 8) | length;
                continue;
            }
        }
        nextCodes[bits] = (k << 8) | kNotWhole | length;
    }
}

std::uint32_t VariableDecoder::ReadUnary(std::uint32_t limit)
{
    std::uint32_t count = 1;
    while (ReadBit() == 0) {
        if (count == limit) return limit + 1;
        ++count;
    }
    return count;
}

std::uint32_t VariableDecoder::ValueFromPayload(std::uint32_t payload, std::uint32_t base) const
{
    const std::uint32_t magnitude = (payload >> signBits) + base;
    return (payload & 1u) ? 0u - magnitude : magnitude;
}

std::uint32_t VariableDecoder::Decode(std::uint32_t* output, std::uint32_t capacity)
{
    return DecodeAll<false>(output, capacity);
}

std::uint32_t VariableDecoder::DecodeRunningSum(std::uint32_t* output, std::uint32_t capacity)
{
    return DecodeAll<true>(output, capacity);
}

template <bool kSum>
std::uint32_t VariableDecoder::DecodeAll(std::uint32_t* output, std::uint32_t capacity)
{
    std::uint64_t pos = FirstCodePosition();
    std::uint32_t written = 0;
    std::uint32_t sum = 0;
    do pos = DecodeFast<kSum>(pos, output, written, capacity, sum);
    while (DecodeOneCarefully(pos, output, written, capacity, kSum, sum));
    PlaceReaderAt(pos);
    return written;
}

std::uint64_t VariableDecoder::FirstCodePosition() const
{
    // As Reset, ReadBits(32) and SkipBytes would find it.
    const std::uint64_t size = static_cast<std::uint64_t>(bufferEnd - bufferStart);
    if (size < 4) Fail(StreamFault::Truncated, 0);
    const std::uint32_t header = (std::uint32_t(bufferStart[0]) << 24) | (std::uint32_t(bufferStart[1]) << 16) |
                                 (std::uint32_t(bufferStart[2]) << 8) | std::uint32_t(bufferStart[3]);
    if (header > size - 4) Fail(StreamFault::HeaderPastEnd, 32);
    return (4 + std::uint64_t(header)) * 8;
}

template <bool kSum>
std::uint64_t VariableDecoder::DecodeFast(std::uint64_t pos, std::uint32_t* output, std::uint32_t& written,
                                          std::uint32_t capacity, std::uint32_t& sum) const
{
    const std::uint8_t* const start = bufferStart;
    const std::uint64_t size = static_cast<std::uint64_t>(bufferEnd - bufferStart);
    // Each turn refills from p, reading 8 bytes, and writes at most four values.
    if (size < 8 || capacity - written < 4 || (pos >> 3) > size - 8) return pos;
    const std::uint8_t* const lastRefill = start + (size - 8);
    std::uint32_t* out = output + written;
    std::uint32_t* const outLimit = output + capacity - 3;
    const std::uint32_t* const codes = nextCodes.data();
    const PayloadClass* const classes = payloadClasses.data();
    std::uint32_t total = sum;
    auto put = [&](std::uint32_t value) { *out++ = kSum ? (total += value) : value; };

    // The window: its first `count` bits, left-aligned, are the stream from
    // bit offset 8 x (p - start) - count on. The bits below them are zeros or
    // stream bits further on, which a refill ORs in again unchanged.
    const std::uint8_t* p = start + (pos >> 3);
    std::uint64_t window = LoadBigEndian64(p) << (pos & 7);
    std::uint32_t count = 56 - static_cast<std::uint32_t>(pos & 7);
    p += 7;

    while (out < outLimit && p <= lastRefill) {
        // Refill to at least 56 bits, whole bytes at a time.
        window |= LoadBigEndian64(p) >> count;
        p += (63 - count) >> 3;
        count |= 56;

        std::uint32_t entry = codes[window >> (64 - kPeekBits)];
        std::uint32_t length = entry & kLengthBits;
        std::uint32_t value;
        if (entry & kNotWhole) {
            if (length == 0) break;  // for the careful path
            const PayloadClass& c = classes[entry >> 8];
            const auto payload = static_cast<std::uint32_t>(RotateLeft64(window, length) & c.mask);
            value = c.raw ? payload : ValueFromPayload(payload, c.base);
        } else {
            value = static_cast<std::uint32_t>(static_cast<std::int32_t>(entry) >> 8);
        }
        put(value);
        window <<= length;
        count -= length;

        // Up to three more codes from the same window while they are short
        // ones and fit in what is left.
        for (int more = 0; more < 3; ++more) {
            entry = codes[window >> (64 - kPeekBits)];
            length = entry & (kLengthBits | kNotWhole);
            if (length > count) break;
            put(static_cast<std::uint32_t>(static_cast<std::int32_t>(entry) >> 8));
            window <<= length;
            count -= length;
        }
    }
    written = static_cast<std::uint32_t>(out - output);
    sum = total;
    return static_cast<std::uint64_t>(p - start) * 8 - count;
}

std::uint32_t VariableDecoder::BitsAt(std::uint64_t pos, std::uint32_t n) const
{
    std::uint32_t bits = 0;
    for (std::uint64_t i = pos; i < pos + n; ++i) bits = (bits << 1) | ((bufferStart[i >> 3] >> (7 - (i & 7))) & 1u);
    return bits;
}

bool VariableDecoder::DecodeOneCarefully(std::uint64_t& pos, std::uint32_t* output, std::uint32_t& written,
                                         std::uint32_t capacity, bool runningSum, std::uint32_t& sum) const
{
    const std::uint64_t endBits = static_cast<std::uint64_t>(bufferEnd - bufferStart) * 8;
    const std::uint64_t codeStart = pos;
    std::uint32_t prefix = 1;
    for (;;) {
        if (pos >= endBits) Fail(StreamFault::Truncated, endBits);
        if (BitsAt(pos++, 1) != 0) break;
        if (prefix == EndCodeLength) {
            prefix = EndCodeLength + 1;
            break;
        }
        ++prefix;
    }
    if (prefix == EndCodeLength) return false;
    if (prefix >= codeTable.GetCodeIndex().size()) Fail(StreamFault::UnknownPrefix, codeStart);
    std::uint32_t width = 0;
    const std::uint32_t base = codeTable.BaseForCode(prefix, width);
    std::uint32_t value = 0;
    if (width > 0) {
        const std::uint32_t n = width >= 32 ? 32 : width + signBits;
        if (pos + n > endBits) Fail(StreamFault::Truncated, endBits);
        const std::uint32_t payload = BitsAt(pos, n);
        pos += n;
        value = width >= 32 ? payload : ValueFromPayload(payload, base);
    }
    if (written == capacity) Fail(StreamFault::TooManyValues, codeStart);
    sum += value;
    output[written++] = runningSum ? sum : value;
    return true;
}

void VariableDecoder::PlaceReaderAt(std::uint64_t pos)
{
    // The plain reader loaded the first word, skipped the table, and then
    // loaded one word each time it needed a bit and had none left.
    const std::uint64_t size = static_cast<std::uint64_t>(bufferEnd - bufferStart);
    const std::uint64_t codesStart = FirstCodePosition() / 8;  // in bytes
    const std::uint64_t consumed = pos - codesStart * 8;
    const std::uint64_t words = (consumed + 31) / 32;
    const std::uint64_t loadedEnd = codesStart + 4 * words;  // may pass the end by a partial word
    const std::uint64_t lastWord = loadedEnd - 4;
    std::uint32_t word = 0;
    for (std::uint64_t i = lastWord; i < loadedEnd; ++i) word = (word << 8) | (i < size ? bufferStart[i] : 0u);

    bitsLeft = static_cast<std::int32_t>(32 * words - consumed);
    currentWord = bitsLeft > 0 ? word << (32 - bitsLeft) : 0;
    missingBits = loadedEnd > size ? static_cast<std::int32_t>(8 * (loadedEnd - size)) : 0;
    cursor = bufferStart + (loadedEnd > size ? size : loadedEnd);
    bitsRemaining = inputBits - static_cast<std::uint32_t>(8 * loadedEnd);
}

std::uint32_t VariableDecoder::DecodeBitwise(std::uint32_t* output, std::uint32_t capacity)
{
    Reset();
    SkipBytes(ReadBits(32));
    const std::uint32_t indexSize = static_cast<std::uint32_t>(codeTable.GetCodeIndex().size());
    std::uint32_t written = 0;
    for (;;) {
        const std::uint64_t codeStart = BitPosition();
        const std::uint32_t prefix = ReadUnary(EndCodeLength);
        if (prefix == EndCodeLength) break;
        if (prefix >= indexSize) Fail(StreamFault::UnknownPrefix, codeStart);
        std::uint32_t width = 0;
        const std::uint32_t base = codeTable.BaseForCode(prefix, width);
        std::uint32_t value = 0;
        if (width >= 32)
            value = ReadBits(32);
        else if (width > 0)
            value = ValueFromPayload(ReadBits(width + signBits), base);
        if (written == capacity) Fail(StreamFault::TooManyValues, codeStart);
        output[written++] = value;
    }
    return written;
}

}  // namespace COMPRESS
}  // namespace QUOR
