#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "format/block_format.h"
#include "codec/variable_coder.h"
#include "example_blocks.h"
#include "interface/compressor.h"
#include "sample_arrays.h"

using QUOR::CVLICompressor;
using quor_test::FromHex;
using quor_test::ToHex;

namespace {

std::vector<std::uint8_t> CompressToBytes(CVLICompressor& c, const std::vector<std::uint32_t>& values)
{
    static const std::uint32_t none = 0;  // a non-null pointer for empty arrays
    std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    EXPECT_TRUE(c.Compress(values.empty() ? &none : values.data(), static_cast<std::uint32_t>(values.size()), &block, &length));
    return std::vector<std::uint8_t>(block, block + length);
}

// Decompresses into a vector; false when the block is refused, in which case
// the destinations must not have been written.
bool DecompressToValues(CVLICompressor& c, const std::vector<std::uint8_t>& block, std::vector<std::uint32_t>& out)
{
    std::uint32_t* values = reinterpret_cast<std::uint32_t*>(0x1);
    std::uint32_t count = 0xC0FFEEu;
    if (!c.Decompress(block.data(), static_cast<std::uint32_t>(block.size()), &values, &count)) {
        EXPECT_EQ(values, reinterpret_cast<std::uint32_t*>(0x1));
        EXPECT_EQ(count, 0xC0FFEEu);
        return false;
    }
    out.assign(values, values + count);
    return true;
}

}  // namespace

TEST(Compressor, ExampleBlocksByteForByte)
{
    CVLICompressor c;
    for (const auto& example : quor_test::ExampleBlocks()) {
        const std::vector<std::uint8_t> expected = FromHex(example.hex);
        const std::vector<std::uint8_t> block = CompressToBytes(c, example.values);
        EXPECT_EQ(ToHex(block.data(), block.size()), ToHex(expected.data(), expected.size())) << example.name;
        std::vector<std::uint32_t> restored;
        ASSERT_TRUE(DecompressToValues(c, expected, restored)) << example.name;
        EXPECT_EQ(restored, example.values) << example.name;
    }
}

TEST(Compressor, RoundTripsArraysOfManyShapes)
{
    CVLICompressor c;
    for (const auto& sample : quor_test::SampleArrays()) {
        const std::vector<std::uint8_t> block = CompressToBytes(c, sample.values);
        EXPECT_EQ((block.size() - 11) % 4, 0u) << sample.name;
        EXPECT_LE(block.size(), 43 + 41 * sample.values.size() / 8) << sample.name;
        std::vector<std::uint32_t> restored;
        ASSERT_TRUE(DecompressToValues(c, block, restored)) << sample.name;
        EXPECT_EQ(restored, sample.values) << sample.name;
    }
}

TEST(Compressor, MagicIsNotExamined)
{
    CVLICompressor c;
    std::vector<std::uint8_t> block = FromHex(quor_test::ExampleBlocks()[4].hex);
    block[0] = 0x12, block[1] = 0x34, block[2] = 0x56, block[3] = 0x78;
    std::vector<std::uint32_t> restored;
    ASSERT_TRUE(DecompressToValues(c, block, restored));
    EXPECT_EQ(restored, (std::vector<std::uint32_t>{100, 101, 99}));
}

TEST(Compressor, CountBoundIsEnforcedOnBothSides)
{
    CVLICompressor c;
    std::uint8_t* block = reinterpret_cast<std::uint8_t*>(0x1);
    std::uint32_t length = 77;
    const std::uint32_t one = 0;
    // Refused before any value is read: a one-value array serves as input.
    EXPECT_FALSE(c.Compress(&one, QUOR::COMPRESS::MaxBlockValues + 1, &block, &length));
    EXPECT_EQ(c.invalidInput, 1);
    EXPECT_EQ(block, reinterpret_cast<std::uint8_t*>(0x1));
    EXPECT_EQ(length, 77u);
    EXPECT_FALSE(c.Compress(&one, 0xFFFFFFFFu, &block, &length));

    // The largest count, every difference in the widest class.
    std::vector<std::uint32_t> values(QUOR::COMPRESS::MaxBlockValues);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = (i & 1) ? 0u : 0x80000000u;
    ASSERT_TRUE(c.Compress(values.data(), static_cast<std::uint32_t>(values.size()), &block, &length));
    EXPECT_EQ(c.invalidInput, 0);
    const std::uint64_t words = (224 + 41ull * values.size() + 31) / 32;
    EXPECT_EQ(length, 8 + 4 * words + 3);
    std::uint32_t* restored = nullptr;
    std::uint32_t count = 0;
    ASSERT_TRUE(c.Decompress(block, length, &restored, &count));
    ASSERT_EQ(count, values.size());
    EXPECT_EQ(0, std::memcmp(restored, values.data(), values.size() * 4));
}

TEST(Compressor, MalformedBlocksAreRefused)
{
    const std::vector<std::uint8_t> good = FromHex(quor_test::ExampleBlocks()[4].hex);  // 100, 101, 99
    auto with = [&good](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        std::vector<std::uint8_t> b = good;
        for (std::uint8_t byte : bytes) b.at(at++) = byte;
        return b;
    };
    struct Case { const char* name; std::vector<std::uint8_t> block; };
    const Case cases[] = {
        {"empty", {}},
        {"shorter than its header", std::vector<std::uint8_t>(good.begin(), good.begin() + 7)},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)},
        {"stream shorter than a word", std::vector<std::uint8_t>(good.begin(), good.begin() + 10)},
        {"cut before its end code", std::vector<std::uint8_t>(good.begin(), good.begin() + 36)},
        {"header count too small", with(4, {2, 0, 0, 0})},
        {"header count too large", with(4, {4, 0, 0, 0})},
        {"header count no stream can hold", with(4, {0xff, 0xff, 0xff, 0xff})},
        {"count above 8 per stream byte", with(4, {0x19, 0x01, 0, 0})},
        {"table header past the end", with(8, {0x7f, 0, 0, 0})},
        {"unknown prefix", with(34, {0x00, 0x20})},
    };
    CVLICompressor c;
    for (const Case& k : cases) {
        std::vector<std::uint32_t> restored;
        EXPECT_FALSE(DecompressToValues(c, k.block, restored)) << k.name;
    }
}

TEST(Compressor, TwoRoundsOfCompressionOnOneHandle)
{
    // A host compresses a block again (the handle's own block read as
    // values), then undoes both rounds on the same handle, decompressing the
    // handle's own values as a block. Each call reads its input before it
    // reuses the buffer the input lies in.
    const std::vector<std::uint32_t> original = {7, 7, 9, 100000, 3, 0xFFFFFFFFu, 42};
    CVLICompressor c;
    const std::vector<std::uint8_t> inner = CompressToBytes(c, original);
    ASSERT_EQ(inner.size() % 4, 3u);

    std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    std::uint8_t* ownBlock = nullptr;
    ASSERT_TRUE(c.Compress(original.data(), 7, &ownBlock, &length));
    const std::uint32_t words = length / 4;
    ASSERT_TRUE(c.Compress(reinterpret_cast<const std::uint32_t*>(ownBlock), words, &block, &length));
    CVLICompressor fresh;
    std::vector<std::uint32_t> innerWords(words);
    std::memcpy(innerWords.data(), inner.data(), words * 4);
    EXPECT_EQ(ToHex(block, length), ToHex(CompressToBytes(fresh, innerWords).data(), length));

    std::uint32_t* values = nullptr;
    std::uint32_t count = 0;
    ASSERT_TRUE(c.Decompress(block, length, &values, &count));
    ASSERT_EQ(count, words);
    EXPECT_EQ(std::vector<std::uint32_t>(values, values + count), innerWords);
    // The inner block's last three bytes were cut off with the words; they
    // are zero, and the decoder needs none of them.
    ASSERT_TRUE(c.Decompress(reinterpret_cast<const std::uint8_t*>(values), words * 4, &values, &count));
    EXPECT_EQ(std::vector<std::uint32_t>(values, values + count), original);
}

// Long arrays are differenced and coded a piece at a time: the blocks must
// be those of one pass over the whole array, whatever falls on the seams
// between pieces (raw codes, runs of zeros, a value equal to its neighbour
// across the seam), and an array that lies in the handle's own block buffer
// must be read before the buffer is reused.
TEST(Compressor, LongArraysGiveTheBlockOfOneWholePass)
{
    using namespace QUOR::COMPRESS;
    std::mt19937 rng(11);
    std::vector<std::vector<std::uint32_t>> arrays;
    for (std::size_t n : {16384u, 16385u, 16384u * 3 + 63}) {
        std::vector<std::uint32_t> v(n);
        std::uint32_t x = 1000;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t kind = (i / 700) % 4;  // stretches of zeros, tiny, small and raw steps
            x += kind == 0 ? 0 : kind == 1 ? rng() % 9 - 4 : kind == 2 ? rng() % 3001 - 1500 : static_cast<std::uint32_t>(rng());
            v[i] = x;
        }
        arrays.push_back(v);
    }
    CVLICompressor c;
    for (const auto& values : arrays) {
        std::vector<std::uint32_t> d(values.size());
        std::adjacent_difference(values.begin(), values.end(), d.begin());
        VariableCoder reference(MakeDefaultCodeTable());
        std::vector<std::uint8_t> expected(8 + 8 * values.size() + 4096, 0);
        reference.Begin(expected.data() + 8, static_cast<std::uint32_t>(expected.size() - 8));
        expected.resize(8 + static_cast<std::size_t>(reference.EncodeBitwise(d.data(), static_cast<std::uint32_t>(d.size()))));
        const std::uint32_t count = static_cast<std::uint32_t>(values.size());
        const std::uint8_t header[8] = {0x77, 0xEE, 0, 0, std::uint8_t(count), std::uint8_t(count >> 8),
                                        std::uint8_t(count >> 16), std::uint8_t(count >> 24)};
        std::memcpy(expected.data(), header, 8);
        EXPECT_TRUE(CompressToBytes(c, values) == expected) << values.size() << " values";

        // The block again, read from the handle's own buffer.
        std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        ASSERT_TRUE(c.Compress(values.data(), count, &block, &length));
        std::vector<std::uint32_t> words(length / 4);
        std::memcpy(words.data(), block, words.size() * 4);
        ASSERT_TRUE(c.Compress(reinterpret_cast<const std::uint32_t*>(block), length / 4, &block, &length));
        CVLICompressor fresh;
        EXPECT_TRUE(std::vector<std::uint8_t>(block, block + length) == CompressToBytes(fresh, words));
    }
}
