// The table-driven decoder: skips the serialized code table by its length and
// reads codes with its own table until the end code.
#pragma once

#include <cstdint>

#include "bit_reader.h"
#include "code_table.h"

namespace QUOR {
namespace COMPRESS {

struct VariableDecoder : CVLIDecoder {
    explicit VariableDecoder(const DetermineCodeAndBase& table);
    VariableDecoder(const VariableDecoder&) = delete;
    VariableDecoder& operator=(const VariableDecoder&) = delete;

    // Bits up to and including the first one bit; returns how many it read.
    // Stops after limit bits without a one bit and returns limit + 1.
    std::uint32_t ReadUnary(std::uint32_t limit);
    // The difference a payload stands for in a class with this base: the
    // offset sits above the sign bit, which is the lowest.
    std::uint32_t ValueFromPayload(std::uint32_t payload, std::uint32_t base) const;

    // Decodes the attached stream from its start to the end code, one
    // difference per output slot, and returns how many it wrote.
    // Throws MalformedStream, and writes no slot at or past capacity, when the
    // stream is cut short, names a prefix length no class claims (prefix 10
    // of the built-in table is claimed by class 0 and decodes as 0), or holds
    // more than capacity values.
    std::uint32_t Decode(std::uint32_t* output, std::uint32_t capacity);
    // The same decoding, a bit at a time through ReadUnary and ReadBits: the
    // plain reference that the fast path must match value for value, fault
    // for fault.
    std::uint32_t DecodeBitwise(std::uint32_t* output, std::uint32_t capacity);

    DetermineCodeAndBase codeTable;
    std::uint8_t signBits;
};

}  // namespace COMPRESS
}  // namespace QUOR
