// The table-driven decoder: skips the serialized code table by its length and
// reads codes with its own table until the end code.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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
    // As Decode, but each slot receives the running sum, modulo 2^32, of the
    // differences up to and including its own: a block's values, restored
    // in the same pass. Same count, same faults.
    std::uint32_t DecodeRunningSum(std::uint32_t* output, std::uint32_t capacity);

    DetermineCodeAndBase codeTable;
    std::uint8_t signBits;

private:
    // What the fast loop needs to know of a class whose codes it decodes
    // by computing the value from the payload.
    struct PayloadClass {
        std::uint64_t mask;  // the payload's bits, once rotated to the bottom
        std::uint32_t base;
        bool raw;            // the payload is the value's own 32 bits
    };

    // What the loop for mixed codes needs to know of the code whose prefix
    // shows in the next kPrefixPeekBits bits. The window rotated left by
    // `rotate` bits holds the payload without its sign bit at the bottom and
    // the sign bit at the top: the value is (bits & mask) + base, negated
    // when the top bit is set and negateMask is all ones.
    struct PrefixStep {
        std::uint32_t mask;
        std::uint32_t base;
        std::uint32_t negateMask;
        std::uint8_t rotate;
        std::uint8_t length;  // of the whole code; 255 hands it over to the other paths
        std::uint8_t unused[2];
    };

    // The fast loops' tables, read-only once built; decoders of the built-in
    // table share one.
    struct FastTables {
        // Indexed by the next 12 bits of the stream: what the fast loop does
        // with them (one code, or two short ones, or hand over to the careful
        // path); the layout is in the source.
        std::vector<std::uint64_t> nextCodes;
        std::vector<PayloadClass> payloadClasses;
        // Indexed by the next kPrefixPeekBits bits of the stream.
        std::vector<PrefixStep> prefixSteps;
        // The lengths of prefixSteps, on the loop's critical path.
        std::vector<std::uint8_t> prefixLengths;
        std::uint64_t packedLengths = 0;  // the lengths for the prefixes 1 to 8, a byte each
    };
    static std::shared_ptr<const FastTables> BuildFastTables(const DetermineCodeAndBase& table, std::uint32_t signBits);
    static std::shared_ptr<const FastTables> FastTablesFor(const DetermineCodeAndBase& table, std::uint32_t signBits);
    template <bool kSum>
    std::uint32_t DecodeAll(std::uint32_t* output, std::uint32_t capacity);
    // Checks the table header length and returns the bit offset of the first code.
    std::uint64_t FirstCodePosition() const;
    // Decodes codes from bit offset pos while the input and the output are
    // far from their ends and the codes are of a kind the tables cover;
    // returns the bit offset of the first code it left. It reads no byte at
    // or past byte offset stop (at most the input's size).
    template <bool kSum>
    std::uint64_t DecodeFast(std::uint64_t pos, std::uint32_t* output, std::uint32_t& written,
                             std::uint32_t capacity, std::uint32_t& sum, std::uint64_t stop) const;
    // As DecodeFast, but one code a step, without branches on its class: the
    // loop for streams whose codes are mostly longer than a few bits.
    template <bool kSum>
    std::uint64_t DecodeMixed(std::uint64_t pos, std::uint32_t* output, std::uint32_t& written,
                              std::uint32_t capacity, std::uint32_t& sum, std::uint64_t stop) const;
    // Runs DecodeFast or DecodeMixed a segment at a time, choosing the loop
    // for the next segment by the mean code length of the last one.
    template <bool kSum>
    std::uint64_t DecodeSegments(std::uint64_t pos, std::uint32_t* output, std::uint32_t& written,
                                 std::uint32_t capacity, std::uint32_t& sum) const;
    // Decodes the one code at bit offset pos with every bound checked, as
    // DecodeBitwise does; false for the end code.
    bool DecodeOneCarefully(std::uint64_t& pos, std::uint32_t* output, std::uint32_t& written,
                            std::uint32_t capacity, bool runningSum, std::uint32_t& sum) const;
    std::uint32_t BitsAt(std::uint64_t pos, std::uint32_t n) const;
    // Leaves the bit reader's fields as DecodeBitwise leaves them once it has
    // read up to bit offset pos.
    void PlaceReaderAt(std::uint64_t pos);

    std::shared_ptr<const FastTables> fast;
};

}  // namespace COMPRESS
}  // namespace QUOR
