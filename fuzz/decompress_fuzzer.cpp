// Arbitrary bytes as a block, through the exported decompression: whatever the
// bytes, no read outside the block, no write outside the handle's buffer, no
// allocation out of proportion to the block, and a refused block leaves the
// destinations untouched. The input is decoded whole and again cut short by
// up to 15 bytes (the count in its last byte), each time from a heap copy of
// exactly the block's length, so that AddressSanitizer sees any read past it.
#include <cstdint>
#include <cstring>
#include <memory>

#include "format/block_format.h"
#include "fuzz_support.h"
#include "quor_compressor.h"

namespace {

void DecompressExactCopy(void* handle, const std::uint8_t* data, std::size_t length)
{
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[length]);
    if (length > 0) std::memcpy(block.get(), data, length);

    std::uint32_t* const untouchedValues = reinterpret_cast<std::uint32_t*>(std::uintptr_t(0x5A5A5A5A));
    std::uint32_t* values = untouchedValues;
    std::uint32_t count = 0xC0FFEEu;
    const std::uint8_t ok =
        QuorCompressor_DecompressUInt32(handle, block.get(), static_cast<std::uint32_t>(length), &values, &count);
    FUZZ_REQUIRE(length == 0 || std::memcmp(block.get(), data, length) == 0);  // the block is only read
    if (!ok) {
        FUZZ_REQUIRE(values == untouchedValues);
        FUZZ_REQUIRE(count == 0xC0FFEEu);
        return;
    }
    // Accepted: the header count is what came out, which a block of this
    // length can hold (every value costs a bit), and every value is readable.
    FUZZ_REQUIRE(length >= 8);
    FUZZ_REQUIRE(count == QUOR::COMPRESS::ReadBlockCount(block.get()));
    FUZZ_REQUIRE(std::uint64_t(count) <= (std::uint64_t(length) - 8) * 8);
    FUZZ_REQUIRE(values != nullptr);
    std::uint32_t mix = 0;
    for (std::uint32_t i = 0; i < count; ++i) mix ^= values[i];
    (void)mix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20)) return 0;
    // A fresh handle, so its values buffer is exactly as large as this block
    // asks for and AddressSanitizer catches a write past it.
    void* handle = QuorCompressor_Create();
    FUZZ_REQUIRE(handle != nullptr);
    DecompressExactCopy(handle, data, size);
    const std::size_t cut = size > 0 ? data[size - 1] % 16 : 0;
    if (cut > 0 && cut <= size) DecompressExactCopy(handle, data, size - cut);
    QuorCompressor_Delete(handle);
    return 0;
}
