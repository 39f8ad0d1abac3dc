#include "variable_decoder.h"

#include "block_format.h"

namespace QUOR {
namespace COMPRESS {

VariableDecoder::VariableDecoder(const DetermineCodeAndBase& table) : CVLIDecoder(), codeTable(table), signBits(1) {}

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
    return DecodeBitwise(output, capacity);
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
