// Decoding cost is bounded by the block's length, whatever the block says.
// For the worst blocks of each length the decoder reads no bit past the
// stream and stops at the first fault, writes at most one value per bit read
// (every code is at least one bit), and the handle's values buffer holds at
// most 8 values per stream byte plus a fixed 1024. Work is counted, not
// timed, so the figures are exact.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/bit_reader.h"
#include "format/block_format.h"
#include "codec/variable_decoder.h"
#include "example_blocks.h"
#include "interface/compressor.h"

using namespace QUOR::COMPRESS;

namespace {

// The table header length word and the serialized built-in table, as bits.
std::string TableBits()
{
    std::string bits;
    for (std::uint8_t byte : quor_test::FromHex(std::string(quor_test::kStreamStart) + "0001"))
        for (int i = 7; i >= 0; --i) bits += ((byte >> i) & 1) ? '1' : '0';
    return bits;
}

enum class Count { Exact, Largest };

struct Shape {
    const char* name;
    bool table;        // a table header first (else the stream starts with zero bits)
    std::string code;  // repeated as often as it fits
    bool endCode;
    Count count;
    bool accepted;
};

// A block of exactly length bytes: the header, then the stream (table, codes,
// end code), zero bits to the end. Reports how many codes it holds.
std::vector<std::uint8_t> MakeBlock(const Shape& shape, std::uint32_t length, std::uint32_t& codes)
{
    const std::uint32_t streamBits = (length - BlockHeaderBytes) * 8;
    std::string bits = shape.table ? TableBits() : "";
    // Leave the end code and the three closing bytes free.
    const std::size_t room = streamBits - 24 - (shape.endCode ? EndCodeLength : 0);
    codes = 0;
    while (!shape.code.empty() && bits.size() + shape.code.size() <= room) {
        bits += shape.code;
        ++codes;
    }
    if (shape.endCode) bits += "0000000000000001";
    bits.resize(streamBits, '0');

    std::uint32_t count = codes;
    if (shape.count == Count::Largest) count = streamBits;
    std::vector<std::uint8_t> block = {0x77, 0xEE, 0, 0};
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        std::uint8_t byte = 0;
        for (std::size_t j = 0; j < 8; ++j) byte = static_cast<std::uint8_t>((byte << 1) | (bits[i + j] == '1'));
        block.push_back(byte);
    }
    return block;
}

const std::string kRawCode = "000000001" "10100101101001011010010110100101";

const Shape kShapes[] = {
    {"one-bit codes", true, "1", true, Count::Exact, true},
    {"41-bit codes", true, kRawCode, true, Count::Exact, true},
    {"longest prefix", true, "0000000001", true, Count::Exact, true},
    {"no end code, largest count", true, "1", false, Count::Largest, false},
    {"all zero bits, largest count", false, "", false, Count::Largest, false},
};

}  // namespace

TEST(DecodeBounds, WorstBlocksCostAtMostLinearInTheirLength)
{
    for (const Shape& shape : kShapes) {
        for (std::uint32_t length : {64u, 4096u, 1u << 18}) {
            SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(length) + " bytes");
            std::uint32_t codes = 0;
            const std::vector<std::uint8_t> block = MakeBlock(shape, length, codes);
            ASSERT_EQ(block.size(), length);
            const std::uint64_t streamBits = std::uint64_t(length - BlockHeaderBytes) * 8;

            // Through the handle: accepted or refused as expected, and the
            // values buffer never larger than the length allows.
            QUOR::CVLICompressor handle;
            std::uint32_t* values = nullptr;
            std::uint32_t count = 0;
            EXPECT_EQ(handle.Decompress(block.data(), length, &values, &count), shape.accepted);
            if (shape.accepted) {
                EXPECT_EQ(count, codes);
            }
            EXPECT_LE(handle.valuesBuffer.capacity(), streamBits + 1024);

            // The decoder alone, with the room the handle would give it: it
            // writes at most one value per stream bit, and stops at the
            // first fault, which lies inside the stream.
            VariableDecoder decoder(MakeDefaultCodeTable());
            std::vector<std::uint32_t> output(streamBits + 1024);
            try {
                decoder.Begin(block.data() + BlockHeaderBytes, length - BlockHeaderBytes);
                const std::uint32_t decoded = decoder.Decode(output.data(), static_cast<std::uint32_t>(output.size()));
                EXPECT_EQ(decoded, codes);
                EXPECT_LE(decoded, streamBits);
            } catch (const MalformedStream& e) {
                EXPECT_LE(e.bitOffset(), streamBits);
            }
        }
    }
}

TEST(DecodeBounds, RefusedCountsAllocateNothing)
{
    // A count above one value per stream bit is refused before the values
    // buffer is sized, however large the claim.
    for (std::uint32_t claim : {8u * 56 + 1, 0x10000000u, 0xFFFFFC00u, 0xFFFFFFFFu}) {
        std::vector<std::uint8_t> block(64, 0);
        block[0] = 0x77, block[1] = 0xEE;
        for (int i = 0; i < 4; ++i) block[4 + i] = static_cast<std::uint8_t>(claim >> (8 * i));
        QUOR::CVLICompressor handle;
        std::uint32_t* values = nullptr;
        std::uint32_t count = 0;
        EXPECT_FALSE(handle.Decompress(block.data(), 64, &values, &count)) << claim;
        EXPECT_EQ(handle.valuesBuffer.capacity(), 0u) << claim;
    }
}
