// The table-driven encoder: writes the coded stream of a block (table header
// length, serialized code table, one code per difference, end code).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <vector>

#include "bit_writer.h"
#include "code_table.h"

namespace QUOR {
namespace COMPRESS {

// Offset of the difference's magnitude from the class base, shifted left by
// one, with the sign (1 for negative) in the lowest bit.
inline std::uint32_t MakePayload(std::uint32_t value, std::uint32_t base)
{
    const std::uint32_t sign = value >> 31;
    return ((MagnitudeOf(value) - base) << 1) | sign;
}

struct VariableCoder : CVLIEncoder {
    explicit VariableCoder(const DetermineCodeAndBase& table);
    VariableCoder(const VariableCoder&) = delete;
    VariableCoder& operator=(const VariableCoder&) = delete;
    ~VariableCoder() = default;

    // The bit writer's Begin, then the serialized code table.
    void Begin(std::uint8_t* buffer, std::uint32_t size) override;
    void WriteTableHeader();
    // Codes count differences, then the end code and the last word. Returns
    // the stream length in bytes: 4 x words stored + 3, the three zero bytes
    // that close a block included (they are not written here). The caller
    // provides room for the worst case, 41 bits a value.
    std::int32_t Encode(const std::uint32_t* values, std::uint32_t count);
    // The same stream a piece at a time: EncodePart for each run of
    // differences, in order, then EncodeEnd, which writes the end code and
    // the last word and returns what Encode would. The bytes are Encode's.
    void EncodePart(const std::uint32_t* values, std::uint32_t count);
    std::int32_t EncodeEnd();
    // The same encoding, one WriteBits per field: the plain reference that
    // the fast path must match byte for byte.
    std::int32_t EncodeBitwise(const std::uint32_t* values, std::uint32_t count);
    void WriteRaw(std::uint32_t value) { WriteBits(value, 32); }

    DetermineCodeAndBase codeTable;
    std::uint8_t signBits;

private:
    // The codes of the differences whose magnitude is below limit, indexed
    // by the difference plus limit - 1: the code left-aligned in 64 bits, and
    // its length. Every magnitude from limit on is in the raw class, whose
    // prefix is rawPrefix bits long (0 when the table is not of that shape).
    // Read-only once built; coders of the built-in table share one.
    struct SmallCodes {
        std::vector<std::uint64_t> codes;
        std::vector<std::uint8_t> lengths;
        std::uint32_t tinyCodes[32] = {};
        bool tiny = false;
        std::uint32_t limit = 0;
        std::uint32_t rawPrefix = 0;
    };
    static std::shared_ptr<const SmallCodes> BuildSmallCodes(const DetermineCodeAndBase& table, std::uint32_t signBits);
    static std::shared_ptr<const SmallCodes> SmallCodesFor(const DetermineCodeAndBase& table, std::uint32_t signBits);
    // One value's code through WriteBits, as the reference writes it.
    void WriteValue(std::uint32_t value);
    // The fast loop over all but the last values: returns how many it coded.
    std::uint32_t EncodeFast(const std::uint32_t* values, std::uint32_t count);

    std::shared_ptr<const SmallCodes> small;
};

}  // namespace COMPRESS
}  // namespace QUOR
