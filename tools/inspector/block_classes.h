// The block format as the tool's readers see it: the library's own constants
// (magic, end code, the built-in class table) with what follows from them,
// worked out at compile time: each class's smallest magnitude, its payload
// bits, the serialized table a writer puts in every block, and the longest
// block a number of values can take.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "block_format.h"
#include "code_table.h"

namespace quor_tool {

namespace format = QUOR::COMPRESS;

constexpr std::uint32_t kClassCount = format::DefaultClassCount;
constexpr std::uint32_t kRawClass = kClassCount - 1;

struct ClassInfo {
    std::uint32_t width;  // payload width; the raw class carries 32 bits
    std::uint32_t base;   // smallest magnitude of the class
};

constexpr std::array<ClassInfo, kClassCount> MakeClasses()
{
    std::array<ClassInfo, kClassCount> classes{};
    for (std::uint32_t k = 0; k < kClassCount; ++k)
        classes[k] = {format::DefaultBitWidths[k], format::DefaultClassBase(k)};
    return classes;
}
constexpr std::array<ClassInfo, kClassCount> kClasses = MakeClasses();

// The smallest magnitude that travels raw: one past the last coded class.
constexpr std::uint32_t kRawFrom = format::DefaultRawFrom;

// Bits after the prefix: none for class 0, width + 1 (the sign) for coded
// classes, 32 for the raw class.
constexpr std::uint32_t PayloadBits(std::uint32_t classIndex)
{
    return format::PayloadBits(kClasses[classIndex].width);
}

// The serialized table: widths, prefix codes, then separateZero as 32 bits.
constexpr std::size_t kTableBytes = 2 * kClassCount + 4;
constexpr std::array<std::uint8_t, kTableBytes> MakeTableBytes()
{
    std::array<std::uint8_t, kTableBytes> bytes{};
    for (std::uint32_t k = 0; k < kClassCount; ++k) {
        bytes[k] = static_cast<std::uint8_t>(format::DefaultBitWidths[k]);
        bytes[kClassCount + k] = static_cast<std::uint8_t>(format::DefaultCodes[k]);
    }
    for (std::uint32_t i = 0; i < 4; ++i)
        bytes[2 * kClassCount + i] = static_cast<std::uint8_t>(format::DefaultSeparateZero >> (24 - 8 * i));
    return bytes;
}
constexpr std::array<std::uint8_t, kTableBytes> kTableHeader = MakeTableBytes();

// The shortest block (no values) and the longest block of count values: the
// header, the table length and table, 41 bits a value, the end code, padding
// to a whole word and the trailing bytes.
constexpr std::uint64_t kShortestBlock =
    format::BlockHeaderBytes + (32 + 8 * kTableBytes + format::EndCodeLength + 31) / 32 * 4 + format::TrailingBytes;
constexpr std::uint64_t LongestBlock(std::uint64_t count)
{
    return format::BlockHeaderBytes +
           (32 + 8 * kTableBytes + format::MaxCodeBits * count + format::EndCodeLength + 31) / 32 * 4 +
           format::TrailingBytes;
}

static_assert(kRawFrom == 3825, "the built-in table codes magnitudes up to 3824");
static_assert(kShortestBlock == 39, "an empty block is 39 bytes");
static_assert(LongestBlock(0) == 39 && LongestBlock(1) == 47, "a single raw value takes 8 bytes more");

}  // namespace quor_tool
