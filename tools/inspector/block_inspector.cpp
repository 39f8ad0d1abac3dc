#include "block_inspector.h"

#include <algorithm>

namespace quor_tool {

namespace {

constexpr std::uint64_t kHeaderBytes = format::BlockHeaderBytes;
constexpr std::uint64_t kTableLengthBytes = 4;
constexpr std::uint32_t kEndPrefix = format::EndCodeLength;  // 15 zero bits, then a one bit
constexpr std::uint32_t kAliasPrefix = kClassCount + 1;      // no class has it; the library reads it as class 0
constexpr std::uint32_t kNoOneBit = kEndPrefix + 1;          // 16 zero bits: neither a prefix nor the end code

std::uint32_t LittleEndian(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint32_t BigEndian(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// Bits of the block, most significant bit of each byte first. Callers check
// Left() before every read.
struct BitCursor {
    const std::uint8_t* bytes;
    std::uint64_t position;
    std::uint64_t end;

    std::uint64_t Left() const { return end - position; }
    std::uint32_t Bit()
    {
        const std::uint32_t bit = (bytes[position >> 3] >> (7 - (position & 7))) & 1u;
        ++position;
        return bit;
    }
    std::uint32_t Bits(std::uint32_t n)  // n from 0 to 32
    {
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < n; ++i) value = value << 1 | Bit();
        return value;
    }
};

BlockReport Stop(BlockReport report, BlockFault fault, std::uint64_t bit)
{
    report.fault = fault;
    report.faultBit = bit;
    return report;
}

}  // namespace

BlockReport InspectBlock(const std::uint8_t* block, std::size_t length,
                         const std::function<void(const CodeRecord&)>& onCode)
{
    BlockReport report;
    report.blockLength = length;
    const std::uint64_t endBit = std::uint64_t(length) * 8;
    if (length < kHeaderBytes) return Stop(report, BlockFault::ShortHeader, endBit);
    report.magic = LittleEndian(block);
    report.headerCount = LittleEndian(block + 4);
    if (length < kHeaderBytes + kTableLengthBytes) return Stop(report, BlockFault::NoTableLength, kHeaderBytes * 8);

    // The serialized table is skipped by its length; decoding uses the
    // built-in classes whatever it says.
    report.tableLength = BigEndian(block + kHeaderBytes);
    const std::uint64_t tableStart = kHeaderBytes + kTableLengthBytes;
    if (report.tableLength > length - tableStart) return Stop(report, BlockFault::TablePastEnd, kHeaderBytes * 8);
    report.table.assign(block + tableStart, block + tableStart + report.tableLength);
    report.tableIsBuiltIn = std::equal(report.table.begin(), report.table.end(), kTableHeader.begin(),
                                       kTableHeader.end());

    BitCursor in{block, (tableStart + report.tableLength) * 8, endBit};
    for (;;) {
        const std::uint64_t codeStart = in.position;
        // The prefix: zero bits up to a one bit; its length counts the one.
        std::uint32_t prefix = 1;
        for (;;) {
            if (in.Left() == 0) return Stop(report, BlockFault::Truncated, codeStart);
            if (in.Bit() == 1) break;
            if (++prefix == kNoOneBit) break;
        }
        if (prefix == kEndPrefix) {
            report.endCodeBit = codeStart;
            break;
        }
        if (prefix > kAliasPrefix) {
            report.faultPrefix = prefix;
            return Stop(report, BlockFault::UnknownPrefix, codeStart);
        }
        const std::uint32_t classIndex = prefix == kAliasPrefix ? 0 : prefix - 1;
        const ClassInfo& c = kClasses[classIndex];
        // Raw classes carry the difference's 32 bits; the others the offset
        // from the base with the sign in the lowest bit.
        const std::uint32_t payloadBits = PayloadBits(classIndex);
        if (in.Left() < payloadBits) return Stop(report, BlockFault::Truncated, codeStart);
        const std::uint32_t payload = in.Bits(payloadBits);
        std::uint32_t difference = payload;
        if (c.width < 32) {
            const std::uint32_t magnitude = (payload >> 1) + c.base;
            difference = (payload & 1u) ? 0u - magnitude : magnitude;
        }

        ++report.decoded;
        if (prefix == kAliasPrefix)
            ++report.aliasedZeros;
        else
            ++report.codesByClass[classIndex];
        report.codedBits += prefix + payloadBits;
        if (onCode) onCode(CodeRecord{codeStart, prefix, classIndex, payloadBits, difference});
    }

    // The writer pads the stream to whole 32-bit words counted from byte 8,
    // then adds three zero bytes.
    const std::uint64_t streamBits = in.position - kHeaderBytes * 8;
    report.writerLength = kHeaderBytes + (streamBits + 31) / 32 * 4 + 3;
    if (report.decoded != report.headerCount) return Stop(report, BlockFault::CountMismatch, report.endCodeBit);
    return report;
}

std::string DescribePosition(std::uint64_t bit)
{
    return "byte " + std::to_string(bit / 8) + ", bit " + std::to_string(bit % 8);
}

std::string CountOf(std::uint64_t n, const std::string& noun)
{
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string DescribeFault(const BlockReport& r)
{
    const std::string at = " (" + DescribePosition(r.faultBit) + ")";
    const std::string length = std::to_string(r.blockLength);
    const std::string after = ", after " + CountOf(r.decoded, "value");
    switch (r.fault) {
    case BlockFault::None:
        return "";
    case BlockFault::ShortHeader:
        return "the block is " + CountOf(r.blockLength, "byte") + ", shorter than its 8-byte header";
    case BlockFault::NoTableLength:
        return "the block ends at byte " + length + ", inside the table header length, bytes 8 to 11";
    case BlockFault::TablePastEnd:
        return "the table header length " + std::to_string(r.tableLength) + " at bytes 8 to 11 points past the end " +
               "of the block, which has room for " + CountOf(r.blockLength - 12, "byte");
    case BlockFault::Truncated:
        if (r.faultBit == r.blockLength * 8)
            return "the block ends at byte " + length + ", before the end code" + after;
        return "the block ends at byte " + length + ", before the end code" + after +
               "; the last code, cut short, starts at " + DescribePosition(r.faultBit);
    case BlockFault::UnknownPrefix: {
        if (r.faultPrefix == kNoOneBit)
            return "16 zero bits in a row are neither a class prefix nor the end code" + after + at;
        // Prefixes that name no class are 11 to 15 bits long: "an 11-bit", "a 12-bit".
        const char* article = r.faultPrefix == 11 ? "an " : "a ";
        return article + std::to_string(r.faultPrefix) + "-bit prefix names no class" + after + at;
    }
    case BlockFault::CountMismatch:
        return "the stream holds " + CountOf(r.decoded, "value") + " but the header says " +
               std::to_string(r.headerCount) + "; the end code is at " + DescribePosition(r.faultBit);
    }
    return "unknown fault";
}

}  // namespace quor_tool
