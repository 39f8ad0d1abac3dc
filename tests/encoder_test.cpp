/*
 * Pins the encoder's output to fixed bytes, from whole streams down to single bit fields.
 * EncodeStream calls Begin, then Encode, and trims the buffer to where the cursor stopped, so the
 * stream tests compare just the stored bytes and the return value. The bit-level tests check how
 * fields are packed from the top bit of 32-bit words.
 */
#include <gtest/gtest.h>

#include <vector>

#include "codec/variable_coder.h"
#include "example_blocks.h"

using namespace QUOR::COMPRESS;
using quor_test::FromHex;
using quor_test::ToHex;

namespace {

struct Stream {
    std::vector<std::uint8_t> bytes;  // stored bytes
    std::int32_t result;
};

Stream EncodeStream(VariableCoder& coder, const std::vector<std::uint32_t>& differences)
{
    std::vector<std::uint8_t> buffer(4096 + 8 * differences.size(), 0);
    coder.Begin(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    Stream s;
    s.result = coder.Encode(differences.data(), static_cast<std::uint32_t>(differences.size()));
    buffer.resize(coder.cursor - coder.bufferStart);
    s.bytes = buffer;
    return s;
}

}  // namespace

TEST(Encoder, StreamsMatchReferenceBytes)
{
    struct Case { std::vector<std::uint32_t> differences; std::int32_t result; const char* tail; };
    // Several values sit on class edges. 16 is prefix 01, then 1111 for 16 - 1, then sign 0; 17
    // moves to the next class, prefix 001 with five offset bits. 3825 is the first value stored
    // raw, in 9 + 32 bits, which takes one more word than 3824.
    const Case cases[] = {
        {{}, 31, "00010001"},
        {{0}, 35, "00018000 80000000"},
        {{std::uint32_t(-1)}, 35, "00014200 02000000"},
        {{std::uint32_t(-5)}, 35, "00015200 02000000"},
        {{16}, 35, "00017c00 02000000"},
        {{17}, 35, "00012000 00800000"},
        {{3824}, 35, "000101ff e0001000"},
        {{3825}, 39, "00010080 00077880 00800000"},
        {{0x80000000u}, 39, "000100c0 00000000 00800000"},
        {std::vector<std::uint32_t>(16, 0), 35, "0001ffff 00010000"},
        {{0, 5, std::uint32_t(-5), 100, 5000, 0x80000000u}, 47, "0001a852 39802000 02710018 00000000 00100000"},
    };
    VariableCoder coder(MakeDefaultCodeTable());
    for (const Case& c : cases) {
        const Stream s = EncodeStream(coder, c.differences);
        const std::vector<std::uint8_t> expected = FromHex(std::string(quor_test::kStreamStart) + c.tail);
        EXPECT_EQ(ToHex(s.bytes.data(), s.bytes.size()), ToHex(expected.data(), expected.size()))
            << "for " << c.differences.size() << " differences";
        EXPECT_EQ(s.result, c.result);
        // The result counts three bytes beyond the stored words: no differences store 24 + 4 = 28
        // bytes and return 31.
        EXPECT_EQ(std::uint32_t(s.result), s.bytes.size() + 3);
    }
}

TEST(Encoder, EncodingTwiceGivesIdenticalStreams)
{
    VariableCoder coder(MakeDefaultCodeTable());
    const std::vector<std::uint32_t> first = {0xDEADBEEFu, 7, 0, 3825};
    const Stream a = EncodeStream(coder, first);
    // A different stream in between leaves other state behind, which Begin must reset for the last
    // stream to equal the first.
    EncodeStream(coder, {1, 2, 3});
    const Stream b = EncodeStream(coder, first);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.result, b.result);
}

struct BitWriter : CVLIEncoder {
    BitWriter() : CVLIEncoder(0) {}
};

TEST(BitWriter, FieldsAcrossWordBoundaries)
{
    struct Case { std::vector<std::pair<std::uint32_t, std::uint32_t>> fields; const char* words; std::uint32_t bitsUsed; };
    const Case cases[] = {
        {{{0xCAFEBABEu, 32}}, "cafebabe", 0},                 // whole word when empty
        {{{1, 4}, {0xCAFEBABEu, 32}}, "1cafebab e0000000", 4}, // top 28 bits finish, low 4 open
        {{{0x1FF, 8}}, "ff000000", 8},                        // bits above count are ignored
        {{{0, 31}, {1, 1}, {1, 1}}, "00000001 80000000", 1},  // ends exactly on a boundary
    };
    for (const Case& c : cases) {
        BitWriter w;
        std::uint8_t buffer[16] = {};
        w.Begin(buffer, sizeof buffer);  // stores the zero header word first
        for (const auto& f : c.fields) w.WriteBits(f.first, f.second);
        EXPECT_EQ(w.bitsUsed, c.bitsUsed);
        w.Finish();
        const std::vector<std::uint8_t> expected = FromHex(std::string("00000000 ") + c.words);
        EXPECT_EQ(ToHex(buffer, w.cursor - buffer), ToHex(expected.data(), expected.size()));
        // Finish pads an open word to 32 bits but adds none when bitsUsed is 0, so the first case
        // totals 64 bits, header included.
        EXPECT_EQ(w.totalBits, 8 * std::uint32_t(w.cursor - buffer));
    }
}

TEST(BitWriter, AlignBits)
{
    // The left shift is 32 - count - used: 29 here, then 0, then -4, a right shift that drops the
    // low 4 bits.
    EXPECT_EQ(AlignBits(0x5, 3, 0), 0xA0000000u);
    EXPECT_EQ(AlignBits(0x5, 3, 29), 0x5u);
    EXPECT_EQ(AlignBits(0xFFFFFFFFu, 32, 4), 0x0FFFFFFFu);
}
