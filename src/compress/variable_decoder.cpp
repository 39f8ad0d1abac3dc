#include "variable_decoder.h"

#include "block_format.h"
#include "word_access.h"

namespace QUOR {
namespace COMPRESS {

namespace {

// The fast loop looks codes up by the next kPeekBits bits of the stream; an
// entry of nextCodes describes one step: one code, or two short ones.
constexpr std::uint32_t kPeekBits = 12;
constexpr std::uint64_t kStepBits = 0xFF;           // bits the step takes
constexpr std::uint32_t kFirstLengthShift = 8;      // bits of its first code
constexpr std::uint64_t kComputed = 1u << 16;       // the value is worked out from class and payload
constexpr std::uint64_t kPair = 1u << 17;           // a second short code follows the first
constexpr std::uint64_t kRun = 1u << 18;            // with kComputed: kPeekBits codes of the value 0
constexpr std::uint32_t kClassShift = 24;           // the class, for computed values
constexpr std::uint32_t kValueShift = 32;           // the value of a short first code
// Not a step the fast loop takes: the end code, a prefix no class claims,
// a prefix longer than kPeekBits, a code too long for the window.
constexpr std::uint64_t kCareful = kComputed;
// After a refill the window holds at least 56 bits; the steps the loop takes
// without looking at the bits left take at most this many.
constexpr std::uint32_t kLongestStep = 2 * kPeekBits;
// A single computed code may take up to this many bits of a full window.
constexpr std::uint32_t kLongestFastCode = 56 - kPeekBits;

// The loop for mixed codes looks them up by the next kPrefixPeekBits bits,
// enough to show the prefix of every class of the built-in table.
constexpr std::uint32_t kPrefixPeekBits = 9;
// A length no code has: the loop for mixed codes hands such a code over.
constexpr std::uint8_t kHandOver = 0xFF;
// The loops run a segment of the stream at a time, up to kSegmentBytes of
// input or kLongestSegment codes, and then look at its mean code length: above
// kMixedAboveBits bits the loop for mixed codes takes the next segment, and
// once it runs it keeps the stream until the mean falls to
// kMixedStaysAboveBits (quiet stretches of mixed codes run faster in it; long
// runs of 1-bit codes and regular short codes in the other loop).
constexpr std::uint64_t kSegmentBytes = 4096;
constexpr std::uint32_t kLongestSegment = 65536;
constexpr std::uint32_t kMixedAboveBits = 8;
constexpr std::uint32_t kMixedStaysAboveBits = 3;

}  // namespace

VariableDecoder::VariableDecoder(const DetermineCodeAndBase& table)
    : CVLIDecoder(), codeTable(table), signBits(1), fast(FastTablesFor(codeTable, signBits))
{
}

std::shared_ptr<const VariableDecoder::FastTables> VariableDecoder::FastTablesFor(const DetermineCodeAndBase& table,
                                                                                 std::uint32_t signBits)
{
    if (IsDefaultCodeTable(table) && signBits == 1) {
        // Built once, on first use, for every decoder of the built-in table.
        static const std::shared_ptr<const FastTables> shared = BuildFastTables(table, 1);
        return shared;
    }
    return BuildFastTables(table, signBits);
}

std::shared_ptr<const VariableDecoder::FastTables> VariableDecoder::BuildFastTables(
    const DetermineCodeAndBase& codeTable, std::uint32_t signBits)
{
    auto tables = std::make_shared<FastTables>();
    std::vector<std::uint64_t>& nextCodes = tables->nextCodes;
    std::vector<PayloadClass>& payloadClasses = tables->payloadClasses;
    std::vector<PrefixStep>& prefixSteps = tables->prefixSteps;
    std::vector<std::uint8_t>& prefixLengths = tables->prefixLengths;
    std::uint64_t& packedLengths = tables->packedLengths;
    auto ValueFromPayload = [signBits](std::uint32_t payload, std::uint32_t base) {
        const std::uint32_t magnitude = (payload >> signBits) + base;
        return (payload & 1u) ? 0u - magnitude : magnitude;
    };
    const std::vector<std::uint32_t>& index = codeTable.GetCodeIndex();
    const std::vector<std::uint32_t>& widths = codeTable.GetBitWidths();
    const std::vector<std::uint32_t>& bases = codeTable.GetBases();

    payloadClasses.assign(widths.size(), PayloadClass{0, 0, false});
    for (std::size_t k = 0; k < widths.size(); ++k) {
        const bool raw = widths[k] >= 32;
        const std::uint32_t payloadBits = raw ? 32 : (widths[k] == 0 ? 0 : widths[k] + signBits);
        payloadClasses[k] = PayloadClass{(std::uint64_t(1) << payloadBits) - 1, bases[k], raw};
    }

    // The payload's sign is its lowest bit (signBits is 1).
    prefixSteps.assign(std::size_t(1) << kPrefixPeekBits, PrefixStep{0, 0, 0, 0, kHandOver, {0, 0}});
    for (std::uint32_t bits = 1; bits < prefixSteps.size(); ++bits) {
        const std::uint32_t prefix = LeadingZeros32(bits << (32 - kPrefixPeekBits)) + 1;
        if (prefix == EndCodeLength || prefix >= index.size()) continue;
        const std::uint32_t k = index[prefix];
        const PayloadClass& c = payloadClasses[k];
        const std::uint32_t payloadBits = c.raw ? 32 : (widths[k] == 0 ? 0 : widths[k] + signBits);
        const std::uint32_t length = prefix + payloadBits;
        if (length > 56 - kPrefixPeekBits) continue;
        PrefixStep& step = prefixSteps[bits];
        step.length = static_cast<std::uint8_t>(length);
        step.rotate = step.length;
        if (c.raw) {
            step.mask = 0xFFFFFFFFu;
        } else if (payloadBits != 0) {
            step.rotate = static_cast<std::uint8_t>(length - 1);
            step.mask = static_cast<std::uint32_t>(c.mask >> 1);
            step.base = c.base;
            step.negateMask = 0xFFFFFFFFu;
        }
    }
    prefixLengths.resize(prefixSteps.size());
    for (std::size_t i = 0; i < prefixSteps.size(); ++i) prefixLengths[i] = prefixSteps[i].length;
    // Byte 8 - p: the length of a code with prefix p, for p from 1 to 8.
    packedLengths = 0;
    for (std::uint32_t prefix = 1; prefix <= 8; ++prefix)
        packedLengths |= std::uint64_t(prefixLengths[std::size_t(1) << (kPrefixPeekBits - prefix)]) << (8 * (8 - prefix));

    // The code at the top of a kPeekBits-bit pattern: its class and length,
    // and whether it lies wholly inside the pattern with a value of its own.
    struct Code {
        bool known = false;  // a prefix the fast loop decodes, inside the pattern
        bool whole = false;  // the whole code is inside the pattern, not raw
        std::uint32_t k = 0, length = 0, value = 0;
    };
    auto codeAt = [&](std::uint32_t bits, std::uint32_t available) {
        Code code;
        if (available == 0) return code;
        const std::uint32_t prefix = LeadingZeros32(bits << (32 - available)) + 1;
        if (prefix > available || prefix == EndCodeLength || prefix >= index.size()) return code;
        code.k = index[prefix];
        const PayloadClass& c = payloadClasses[code.k];
        const std::uint32_t payloadBits = c.raw ? 32 : (widths[code.k] == 0 ? 0 : widths[code.k] + signBits);
        code.length = prefix + payloadBits;
        code.known = code.length <= kLongestFastCode;
        if (!c.raw && code.length <= available) {
            code.whole = true;
            const std::uint32_t payload = (bits >> (available - code.length)) & static_cast<std::uint32_t>(c.mask);
            code.value = payloadBits == 0 ? 0 : ValueFromPayload(payload, c.base);
        }
        return code;
    };

    nextCodes.assign(std::size_t(1) << kPeekBits, kCareful);
    for (std::uint32_t bits = 0; bits < nextCodes.size(); ++bits) {
        const Code first = codeAt(bits, kPeekBits);
        if (!first.known) continue;
        if (!first.whole) {
            nextCodes[bits] = (std::uint64_t(first.k) << kClassShift) | kComputed |
                              (std::uint64_t(first.length) << kFirstLengthShift) | first.length;
            continue;
        }
        std::uint64_t entry = (std::uint64_t(first.value) << kValueShift) |
                              (std::uint64_t(first.length) << kFirstLengthShift) | first.length;
        // A second code whose prefix shows in the pattern and that is short
        // itself: the step takes both, its value comes from its own entry.
        const std::uint32_t rest = kPeekBits - first.length;
        const Code second = codeAt(bits & ((1u << rest) - 1), rest);
        if (second.known && !payloadClasses[second.k].raw && second.length <= kPeekBits)
            entry = (entry & ~kStepBits) | kPair | (first.length + second.length);
        nextCodes[bits] = entry;
    }
    // A pattern of nothing but codes of the value 0 (1-bit codes, when the
    // table has them): the loop takes all of them at once.
    const Code zero = codeAt(1, 1);
    if (zero.known && zero.whole && zero.length == 1 && zero.value == 0)
        nextCodes[nextCodes.size() - 1] = kComputed | kRun | kPeekBits;
    return tables;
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
    do pos = DecodeSegments<kSum>(pos, output, written, capacity, sum);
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
                                          std::uint32_t capacity, std::uint32_t& sum, std::uint64_t stop) const
{
    const std::uint8_t* const start = bufferStart;
    const std::uint64_t size = stop;
    // Each step writes two slots (the second only a guess for a step of one
    // code, which the next step overwrites); the loop refills from p, reading
    // 8 bytes.
    if (size < 8 || capacity - written < 2 || (pos >> 3) > size - 8) return pos;
    const std::uint8_t* const lastRefill = start + (size - 8);
    std::uint32_t* out = output + written;
    std::uint32_t* const outLimit = output + capacity - 1;
    const std::uint64_t* const codes = fast->nextCodes.data();
    const PayloadClass* const classes = fast->payloadClasses.data();
    std::uint32_t total = sum;
    // The slot a step of one code wrote its guess into, as it was before.
    std::uint32_t guessed = 0;
    bool guessPending = false;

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
        do {
            const std::uint64_t entry = codes[window >> (64 - kPeekBits)];
            const auto step = static_cast<std::uint32_t>(entry & kStepBits);
            if (entry & kComputed) {
                if (entry == kCareful) goto done;
                if (entry & kRun) {
                    if (outLimit - out < static_cast<std::ptrdiff_t>(kPeekBits)) goto done;
                    for (std::uint32_t i = 0; i < kPeekBits; ++i) out[i] = kSum ? total : 0;
                    out += kPeekBits;
                    guessPending = false;
                    window <<= kPeekBits;
                    count -= kPeekBits;
                    continue;
                }
                if (step > count) break;  // refill first
                const PayloadClass& c = classes[(entry >> kClassShift) & 0xFF];
                const auto payload = static_cast<std::uint32_t>(RotateLeft64(window, step) & c.mask);
                const std::uint32_t value = c.raw ? payload : ValueFromPayload(payload, c.base);
                guessPending = false;
                *out++ = kSum ? (total += value) : value;
                window <<= step;
                count -= step;
                continue;
            }
            // One or two short codes: the second's value is in the entry of
            // the pattern that starts where it does.
            const auto first = static_cast<std::uint32_t>(entry >> kValueShift);
            const auto firstLength = static_cast<std::uint32_t>(entry >> kFirstLengthShift) & 0xFF;
            const auto second = static_cast<std::uint32_t>(codes[(window << firstLength) >> (64 - kPeekBits)] >> kValueShift);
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
            window <<= step;
            count -= step;
        } while (count >= kLongestStep && out < outLimit);
    }
done:
    if (guessPending) *out = guessed;
    written = static_cast<std::uint32_t>(out - output);
    sum = total;
    return static_cast<std::uint64_t>(p - start) * 8 - count;
}

template <bool kSum>
std::uint64_t VariableDecoder::DecodeSegments(std::uint64_t pos, std::uint32_t* output, std::uint32_t& written,
                                              std::uint32_t capacity, std::uint32_t& sum) const
{
    const std::uint64_t size = static_cast<std::uint64_t>(bufferEnd - bufferStart);
    bool mixed = false;
    bool stalled = false;
    for (;;) {
        const std::uint32_t before = written;
        const std::uint64_t from = pos;
        const std::uint32_t limit = capacity - written > kLongestSegment ? written + kLongestSegment : capacity;
        const std::uint64_t stop = size - (pos >> 3) > kSegmentBytes ? (pos >> 3) + kSegmentBytes : size;
        pos = mixed ? DecodeMixed<kSum>(pos, output, written, limit, sum, stop)
                    : DecodeFast<kSum>(pos, output, written, limit, sum, stop);
        const std::uint32_t n = written - before;
        if (n == 0) {
            // Let the other loop try the code this one left; when neither
            // takes it, the careful path does.
            if (stalled) return pos;
            stalled = true;
            mixed = !mixed;
            continue;
        }
        stalled = false;
        mixed = pos - from > std::uint64_t(n) * (mixed ? kMixedStaysAboveBits : kMixedAboveBits);
    }
}

namespace {
// Kept out of line so that the compiler leaves the table's length off the
// loop's critical path: a branch, rarely taken, instead of a select.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline))
#endif
std::uint64_t TableLength(std::uint8_t length) { return length; }
}  // namespace

template <bool kSum>
std::uint64_t VariableDecoder::DecodeMixed(std::uint64_t pos, std::uint32_t* output, std::uint32_t& written,
                                           std::uint32_t capacity, std::uint32_t& sum, std::uint64_t stop) const
{
    const std::uint8_t* const start = bufferStart;
    const std::uint64_t size = stop;
    // Each pass writes up to two slots and refills from p, reading 8 bytes.
    if (size < 8 || capacity - written < 2 || (pos >> 3) > size - 8) return pos;
    const std::uint8_t* const lastRefill = start + (size - 8);
    std::uint32_t* out = output + written;
    std::uint32_t* const outLimit = output + capacity - 1;
    const PrefixStep* const steps = fast->prefixSteps.data();
    const std::uint8_t* const lengths = fast->prefixLengths.data();
    std::uint32_t total = sum;

    // The window as in DecodeFast.
    const std::uint8_t* p = start + (pos >> 3);
    std::uint64_t window = LoadBigEndian64(p) << (pos & 7);
    std::uint32_t count = 56 - static_cast<std::uint32_t>(pos & 7);
    p += 7;

    // The length of the next code is on the loop's critical path. For the
    // prefixes 1 to 8, shown by the highest one bit among the window's top 8,
    // it is a byte of packedLengths, found without a load; any other window
    // finds some byte, which the table's length, checked off that path,
    // replaces. Bits of the length word above its low byte do not count.
    const std::uint64_t packed = fast->packedLengths;
    auto lengthAt = [&](std::uint32_t index) {
        std::uint64_t length = ByteAtTopBit(packed, window);
        if ((length & 0xFF) != lengths[index]) length = TableLength(lengths[index]);
        return length;
    };
    auto take = [&](std::uint32_t index, std::uint64_t length) {
        const PrefixStep& step = steps[index];
        const std::uint64_t bits = RotateLeft64(window, step.rotate);
        const std::uint32_t negate = static_cast<std::uint32_t>(static_cast<std::int64_t>(bits) >> 63) & step.negateMask;
        const std::uint32_t value = (((static_cast<std::uint32_t>(bits) & step.mask) + step.base) ^ negate) - negate;
        *out++ = kSum ? (total += value) : value;
        window <<= (length & 63);
        count -= static_cast<std::uint32_t>(length & 0xFF);
    };
    // At the top of the loop the window holds at least kPrefixPeekBits bits,
    // so the next code's length is found before the refill lands. A pass
    // writes at most two slots and moves p at most 7 bytes on; the passes
    // are counted out in rounds that stay inside both buffers.
    for (;;) {
        const std::ptrdiff_t slotPasses = (outLimit + 1 - out) / 2;
        const std::ptrdiff_t bytePasses = p <= lastRefill ? (lastRefill - p) / 7 + 1 : 0;
        std::ptrdiff_t passes = slotPasses < bytePasses ? slotPasses : bytePasses;
        if (passes <= 0) break;
        do {
            std::uint32_t index = static_cast<std::uint32_t>(window >> (64 - kPrefixPeekBits));
            std::uint64_t length = lengthAt(index);
            window |= LoadBigEndian64(p) >> count;
            p += (63 - count) >> 3;
            count |= 56;
            // The first code fits a full window unless the table hands it over.
            if ((length & 0xFF) > count) goto done;
            take(index, length);
            index = static_cast<std::uint32_t>(window >> (64 - kPrefixPeekBits));
            length = lengthAt(index);
            if ((length & 0xFF) + kPrefixPeekBits > count) continue;
            take(index, length);
        } while (--passes != 0);
    }
done:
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
    if (runningSum) value = sum += value;
    output[written++] = value;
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
