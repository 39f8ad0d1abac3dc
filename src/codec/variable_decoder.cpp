#include "variable_decoder.h"

#include "format/bit_access.h"
#include "format/block_format.h"
#include "kernels/decode_tables.h"
#include "kernels/registry.h"

namespace QUOR {
namespace COMPRESS {

namespace {

// The kernels run a segment of the stream at a time, up to kSegmentBytes of
// input or kLongestSegment codes, and then look at its mean code length:
// above kMixedAboveBits bits, with code lengths that vary (LengthChanges),
// a mixed-code kernel takes the next segment, and once they run they keep
// the stream until the mean falls to kMixedStaysAboveBits (quiet stretches
// of mixed codes run faster in them; long runs of 1-bit codes and regular
// short codes in the short-code kernel). Of the two mixed-code kernels, the
// medium-code one, which refills its window after four codes instead of
// two, takes a segment after one of a mean up to kMediumUpToBits bits.
constexpr std::uint64_t kSegmentBytes = 4096;
constexpr std::uint32_t kLongestSegment = 65536;
constexpr std::uint32_t kMixedAboveBits = 6;
constexpr std::uint32_t kMixedStaysAboveBits = 3;
constexpr std::uint32_t kMediumUpToBits = 10;

// How often, in percent, the code length changes from one value to the
// next among the first kVarietySample values of output[from, to) (the
// differences, or their running sums). Steady codes (a clock's ticks, ids a
// few apart) stay with the short-code kernel whatever their mean length: it
// takes them faster than the mixed-code kernels, which pay off only where
// lengths vary.
constexpr std::uint32_t kVarietySample = 64;
constexpr std::uint32_t kMixedFromVariety = 10;
std::uint32_t LengthChanges(const DetermineCodeAndBase& table, const std::uint32_t* output, std::uint32_t from,
                            std::uint32_t to, bool runningSum)
{
    if (to - from < 3) return 100;
    const std::uint32_t last = to - from - 1 > kVarietySample ? from + 1 + kVarietySample : to;
    auto lengthAt = [&](std::uint32_t i) {
        const std::uint32_t d = runningSum ? output[i] - output[i - 1] : output[i];
        std::uint32_t code = 0;
        std::uint32_t width = 0;
        table.CodeForValue(d, code, width);
        return code;
    };
    std::uint32_t changes = 0;
    std::uint32_t previous = lengthAt(from + 1);
    for (std::uint32_t i = from + 2; i < last; ++i) {
        const std::uint32_t length = lengthAt(i);
        changes += length != previous;
        previous = length;
    }
    return changes * 100 / (last - from - 2);
}

// Runs the short-code and mixed-code kernels of the tables a segment at a
// time until neither takes the next code.
KernelStatus RunSegments(DecodeArgs& a, std::uint64_t* counts)
{
    const DecodeKernel shortCodes = a.tables->shortCodes;
    const DecodeKernel mediumCodes = a.tables->mediumCodes;
    const DecodeKernel mixedCodes = a.tables->mixedCodes;
    bool mixed = false;
    bool medium = false;
    bool stalled = false;
    for (;;) {
        const std::uint32_t before = a.written;
        const std::uint64_t from = a.bitPosition;
        const std::uint64_t byte = from >> 3;
        a.writeLimit = a.capacity - a.written > kLongestSegment ? a.written + kLongestSegment : a.capacity;
        a.readLimit = a.streamBytes - byte > kSegmentBytes ? byte + kSegmentBytes : a.streamBytes;
        const DecodeRole role = mixed ? (medium ? DecodeRole::MediumCodes : DecodeRole::MixedCodes) : DecodeRole::ShortCodes;
        (mixed ? (medium ? mediumCodes : mixedCodes) : shortCodes)(a);
        const std::uint32_t n = a.written - before;
        if (counts != nullptr) counts[static_cast<int>(role)] += n;
        if (n == 0) {
            // Let the other kernel try the code this one left; when neither
            // takes it, the careful one does.
            if (stalled) return KernelStatus::HandOver;
            stalled = true;
            mixed = !mixed;
            continue;
        }
        stalled = false;
        const bool wasMixed = mixed;
        const std::uint64_t bits = a.bitPosition - from;
        mixed = bits > std::uint64_t(n) * (mixed ? kMixedStaysAboveBits : kMixedAboveBits);
        if (mixed && !wasMixed) mixed = LengthChanges(a.tables->codeTable, a.output, before, a.written, a.runningSum) >= kMixedFromVariety;
        medium = bits <= std::uint64_t(n) * kMediumUpToBits;
    }
}

}  // namespace

VariableDecoder::VariableDecoder(const DetermineCodeAndBase& table)
    : CVLIDecoder(), codeTable(table), signBits(1), tables(DecodeTables::For(codeTable, signBits))
{
}

VariableDecoder::~VariableDecoder() = default;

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
    return COMPRESS::ValueFromPayload(payload, base, signBits);
}

std::uint32_t VariableDecoder::Decode(std::uint32_t* output, std::uint32_t capacity)
{
    return DecodeAll(output, capacity, false);
}

std::uint32_t VariableDecoder::DecodeRunningSum(std::uint32_t* output, std::uint32_t capacity)
{
    return DecodeAll(output, capacity, true);
}

std::uint32_t VariableDecoder::DecodeAll(std::uint32_t* output, std::uint32_t capacity, bool runningSum)
{
    // From the start of the input: the table header is skipped by its length.
    Reset();
    SkipTableHeader();
    DecodeArgs a{};
    a.stream = bufferStart;
    a.streamBytes = static_cast<std::uint64_t>(bufferEnd - bufferStart);
    a.output = output;
    a.capacity = capacity;
    a.written = 0;
    a.bitPosition = BitPosition();
    a.runningSum = runningSum;
    a.sum = 0;
    a.tables = tables.get();
    for (;;) {
        KernelStatus status;
        if (forced != nullptr) {
            a.readLimit = a.streamBytes;
            a.writeLimit = a.capacity;
            status = forced(a);
        } else {
            status = RunSegments(a, roleCounts);
        }
        if (status == KernelStatus::HandOver) {
            const std::uint32_t before = a.written;
            status = DecodeCarefully(a);
            if (roleCounts != nullptr) roleCounts[static_cast<int>(DecodeRole::Careful)] += a.written - before;
        }
        if (status == KernelStatus::Done) return a.written;
        if (status == KernelStatus::Fault) Fail(a.fault, a.faultBit);
    }
}

std::uint32_t VariableDecoder::DecodeBitwise(std::uint32_t* output, std::uint32_t capacity)
{
    Reset();
    SkipTableHeader();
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
