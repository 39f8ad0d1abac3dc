#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compress/variable_decoder.h"
#include "example_blocks.h"

using namespace QUOR::COMPRESS;
using quor_test::FromHex;

namespace {

const char* const kStreamStart = "00000016 00040506 07090a0b 20010203 04050607 08090000";

std::vector<std::uint32_t> DecodeAll(const std::vector<std::uint8_t>& stream, std::uint32_t capacity = 64)
{
    VariableDecoder decoder(MakeDefaultCodeTable());
    decoder.Begin(stream.data(), static_cast<std::uint32_t>(stream.size()));
    std::vector<std::uint32_t> out(capacity, 0xAAAAAAAAu);
    out.resize(decoder.Decode(out.data(), capacity));
    return out;
}

StreamFault FaultOf(const std::vector<std::uint8_t>& stream, std::uint32_t capacity = 64)
{
    try {
        DecodeAll(stream, capacity);
    } catch (const MalformedStream& e) {
        return e.fault();
    }
    ADD_FAILURE() << "stream was accepted";
    return StreamFault::Truncated;
}

}  // namespace

TEST(Decoder, ExampleBlocksDecodeToTheirDifferences)
{
    for (const auto& example : quor_test::ExampleBlocks()) {
        std::vector<std::uint8_t> block = FromHex(example.hex);
        const std::vector<std::uint8_t> stream(block.begin() + 8, block.end());
        std::vector<std::uint32_t> differences(example.values.size());
        for (std::size_t i = 0; i < differences.size(); ++i)
            differences[i] = example.values[i] - (i ? example.values[i - 1] : 0);
        EXPECT_EQ(DecodeAll(stream), differences) << example.name;
    }
}

TEST(Decoder, StreamsOfTheDecoderTable)
{
    struct Case { const char* tail; std::vector<std::uint32_t> values; };
    const Case cases[] = {
        {"00010001 000000", {}},                                   // end code first
        {"00014200 02000000 000000", {0xFFFFFFFFu}},               // prefix 01, payload 00001
        {"00010040 00400000 000000", {0}},                         // 10-bit prefix reads no payload
        {"000100c0 00000000 00800000 000000", {0x80000000u}},
        {"0001a852 39802000 02710018 00000000 00100000 000000", {0, 5, std::uint32_t(-5), 100, 5000, 0x80000000u}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeAll(FromHex(std::string(kStreamStart) + c.tail)), c.values) << c.tail;
}

TEST(Decoder, SerializedTableIsSkippedByItsLengthAlone)
{
    // A header length of 26, 26 bytes of anything, then the code for 1 and
    // the end code.
    std::vector<std::uint8_t> stream = FromHex("0000001a");
    for (int i = 0; i < 26; ++i) stream.push_back(static_cast<std::uint8_t>(0x5A + i));
    const std::vector<std::uint8_t> codes = FromHex("40000200 000000");
    stream.insert(stream.end(), codes.begin(), codes.end());
    EXPECT_EQ(DecodeAll(stream), (std::vector<std::uint32_t>{1}));
}

TEST(Decoder, DecodeStartsOverEachTime)
{
    const std::vector<std::uint8_t> block = FromHex(quor_test::ExampleBlocks()[6].hex);
    VariableDecoder decoder(MakeDefaultCodeTable());
    decoder.Begin(block.data() + 8, static_cast<std::uint32_t>(block.size() - 8));
    EXPECT_EQ(decoder.headerSize, 22u);
    std::uint32_t a[8], b[8];
    ASSERT_EQ(decoder.Decode(a, 8), 3u);
    ASSERT_EQ(decoder.Decode(b, 8), 3u);
    EXPECT_EQ(std::vector<std::uint32_t>(a, a + 3), std::vector<std::uint32_t>(b, b + 3));
    EXPECT_EQ(a[1], 4000000000u);
}

TEST(BitReader, WordsAndSkips)
{
    const std::vector<std::uint8_t> input = FromHex("80000001 00000002 ff00ff00 12345678");
    CVLIDecoder reader;
    reader.inputBits = 16 * 8;
    reader.bufferStart = input.data();
    reader.bufferEnd = input.data() + input.size();
    reader.Reset();
    EXPECT_EQ(reader.ReadBits(32), 0x80000001u);
    EXPECT_EQ(reader.bitsLeft, 0);
    reader.SkipBytes(4);
    EXPECT_EQ(reader.ReadBit(), 1u);  // loads the word after the skipped one
    EXPECT_EQ(reader.ReadBits(31), 0x7F00FF00u);
    EXPECT_EQ(reader.bitsLeft, 0);
    EXPECT_EQ(reader.ReadBits(4), 0x1u);
    EXPECT_EQ(reader.ReadBits(28), 0x2345678u);
    EXPECT_THROW(reader.ReadBit(), MalformedStream);
}

TEST(Decoder, MalformedStreamsAreRefusedWithTheirReason)
{
    struct Case { const char* name; std::string hex; StreamFault fault; std::uint32_t capacity; };
    const std::string start = kStreamStart;
    const Case cases[] = {
        {"empty", "", StreamFault::Truncated, 64},
        {"shorter than its first word", "000000", StreamFault::Truncated, 64},
        {"header length past the end", "00000100 00000000", StreamFault::HeaderPastEnd, 64},
        {"huge header length", "ffffffff 00000000", StreamFault::HeaderPastEnd, 64},
        {"no end code", start + "0000", StreamFault::Truncated, 64},
        {"cut inside a payload", start + "0001f0", StreamFault::Truncated, 64},
        {"cut inside a raw value", start + "00010080 0007", StreamFault::Truncated, 64},
        {"prefix of 11", start + "00010020 00000000", StreamFault::UnknownPrefix, 64},
        {"prefix of 15", start + "00010002 00000000", StreamFault::UnknownPrefix, 64},
        {"prefix of 17", start + "00010000 80000000", StreamFault::UnknownPrefix, 64},
        {"all zero bits", start + std::string(64, '0'), StreamFault::UnknownPrefix, 64},
        {"more values than room", start + "0001ffff 00010000", StreamFault::TooManyValues, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FaultOf(FromHex(c.hex), c.capacity), c.fault);
    }
}

TEST(Decoder, FaultsNameTheirBitOffset)
{
    struct Case { std::string tail; std::uint64_t offset; };
    const Case cases[] = {
        {"000100", 27 * 8},                        // truncated: where the stream ends
        {"0001f000 20000000", 26 * 8 + 4},         // unknown prefix: where its code starts
    };
    for (const Case& c : cases) {
        try {
            DecodeAll(FromHex(std::string(kStreamStart) + c.tail));
            ADD_FAILURE() << c.tail;
        } catch (const MalformedStream& e) {
            EXPECT_EQ(e.bitOffset(), c.offset) << c.tail;
        }
    }
}

TEST(Decoder, TruncationIsReportedAtTheBitWhereTheStreamEnds)
{
    // 26 header bytes, then one byte of zero bits: the stream ends inside an
    // unfinished prefix, 27 x 8 bits in.
    try {
        DecodeAll(FromHex(std::string(kStreamStart) + "000100"));
        FAIL();
    } catch (const MalformedStream& e) {
        EXPECT_EQ(e.fault(), StreamFault::Truncated);
        EXPECT_EQ(e.bitOffset(), 27u * 8);
    }
}

TEST(Decoder, EndCodeNeedsNoTrailingBytes)
{
    // The example stream for 0 without the three bytes a block carries after
    // its last word: every bit the decoder consumes is still inside.
    EXPECT_EQ(DecodeAll(FromHex(std::string(kStreamStart) + "00018000 80000000")), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(DecodeAll(FromHex(std::string(kStreamStart) + "00018000 80")), (std::vector<std::uint32_t>{0}));
}
