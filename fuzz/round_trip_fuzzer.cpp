// Arbitrary arrays through the exported compression and back: the values come
// back exactly, and the block has the layout hosts may rely on (magic, count,
// a length of 8 + 4 x words + 3, within the documented bound).
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "format/block_format.h"
#include "fuzz_support.h"
#include "quor_compressor.h"

namespace {

void CheckDecompresses(void* handle, const std::uint8_t* block, std::uint32_t length,
                       const std::vector<std::uint32_t>& expected)
{
    std::uint32_t* values = nullptr;
    std::uint32_t count = 0;
    FUZZ_REQUIRE(QuorCompressor_DecompressUInt32(handle, block, length, &values, &count) == 1);
    FUZZ_REQUIRE(count == expected.size());
    FUZZ_REQUIRE(count == 0 || std::memcmp(values, expected.data(), count * sizeof(std::uint32_t)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20)) return 0;
    quor_fuzz::InputReader in(data, size);
    std::vector<std::uint32_t> values(size);
    std::size_t count = 0;
    quor_fuzz::ValuesFromBytes(in, values.data(), values.size(), count);
    values.resize(count);

    void* handle = QuorCompressor_Create();
    FUZZ_REQUIRE(handle != nullptr);
    // The input goes in as an exact heap copy, so a read past count is caught.
    std::unique_ptr<std::uint32_t[]> input(new std::uint32_t[count]);
    if (count > 0) std::memcpy(input.get(), values.data(), count * sizeof(std::uint32_t));

    std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    FUZZ_REQUIRE(QuorCompressor_CompressUInt32(handle, input.get(), static_cast<std::uint32_t>(count), &block,
                                               &length) == 1);
    FUZZ_REQUIRE(count == 0 || std::memcmp(input.get(), values.data(), count * sizeof(std::uint32_t)) == 0);
    FUZZ_REQUIRE(block != nullptr);
    FUZZ_REQUIRE(length >= 39 && (length - 11) % 4 == 0);
    FUZZ_REQUIRE(std::uint64_t(length) <= 8 + 41 * std::uint64_t(count) / 8 + 39);
    FUZZ_REQUIRE(block[0] == 0x77 && block[1] == 0xEE && block[2] == 0 && block[3] == 0);
    FUZZ_REQUIRE(QUOR::COMPRESS::ReadBlockCount(block) == count);
    // The three bytes that close a block are zero.
    FUZZ_REQUIRE(block[length - 3] == 0 && block[length - 2] == 0 && block[length - 1] == 0);

    // Straight from the handle's own buffer, which decompression leaves alone,
    std::vector<std::uint8_t> saved(block, block + length);
    CheckDecompresses(handle, block, length, values);
    FUZZ_REQUIRE(std::memcmp(block, saved.data(), length) == 0);
    // and from a copy of exactly the block's length, on another handle.
    void* other = QuorCompressor_Create();
    FUZZ_REQUIRE(other != nullptr);
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[length]);
    std::memcpy(copy.get(), saved.data(), length);
    CheckDecompresses(other, copy.get(), length, values);

    QuorCompressor_Delete(other);
    QuorCompressor_Delete(handle);
    return 0;
}
