// A second reader of the block format, for `quor inspect`: it walks a block
// code by code with the built-in class table and tells what the block holds,
// or exactly where and why reading stops. It shares no code with the library,
// and is written to accept exactly the blocks the library accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "block_classes.h"

namespace quor_tool {

enum class BlockFault {
    None,
    ShortHeader,     // fewer than the 8 header bytes
    NoTableLength,   // the block ends inside the 32-bit table header length
    TablePastEnd,    // the table header length points past the end of the block
    Truncated,       // the block ends before the end code
    UnknownPrefix,   // a prefix length that names no class
    CountMismatch,   // the stream holds another number of values than the header says
};

// One coded value as it stands in the block.
struct CodeRecord {
    std::uint64_t bit;          // where the code starts, in bits from the block's first byte
    std::uint32_t prefix;       // prefix length in bits, 1 to 10
    std::uint32_t classIndex;   // 0 to 8
    std::uint32_t payloadBits;  // bits after the prefix
    std::uint32_t difference;   // the difference it stands for
};

struct BlockReport {
    std::uint64_t blockLength = 0;
    std::uint32_t magic = 0;        // valid from 8 bytes on
    std::uint32_t headerCount = 0;  // valid from 8 bytes on
    std::uint32_t tableLength = 0;  // valid once the table header length was read
    std::vector<std::uint8_t> table;  // the serialized table as stored (not used for decoding)
    bool tableIsBuiltIn = false;

    std::uint64_t decoded = 0;                // values read before the end code or the fault
    std::uint64_t codesByClass[kClassCount] = {};  // per class, prefix lengths 1 to 9
    std::uint64_t aliasedZeros = 0;           // prefix length 10, read as class 0
    std::uint64_t codedBits = 0;              // bits of the value codes, prefixes included
    std::uint64_t endCodeBit = 0;             // where the end code starts, when found
    std::uint64_t writerLength = 0;           // the length the writer gives a block ending there

    BlockFault fault = BlockFault::None;
    std::uint64_t faultBit = 0;       // where reading stopped, in bits from the block's first byte
    std::uint32_t faultPrefix = 0;    // UnknownPrefix: zero bits before the one bit (16 = no one bit)
};

// Reads block[0 .. length-1] and nothing else. onCode, when given, sees every
// coded value in order.
BlockReport InspectBlock(const std::uint8_t* block, std::size_t length,
                         const std::function<void(const CodeRecord&)>& onCode = nullptr);

// Why reading stopped, in one phrase with the byte and bit where it did,
// e.g. "a 12-bit prefix names no class (byte 30, bit 3)". Empty when sound.
std::string DescribeFault(const BlockReport& report);

// Byte and bit of a bit offset from the block's start, bit 0 being the most
// significant: "byte 30, bit 3".
std::string DescribePosition(std::uint64_t bit);

// "1 value", "3 values".
std::string CountOf(std::uint64_t n, const std::string& noun);

}  // namespace quor_tool
