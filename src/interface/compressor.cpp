#include "compressor.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "codec/neighbour_differences.h"
#include "format/block_format.h"
#include "version_info.h"

namespace QUOR {

const char* const CompressorGuid = QUOR_MODULE_GUID;
const char* const CompressorDescription = "Variable VLI based compressor";
const char* const TextInvalidInput = "Variable VLI compressor: invalid input";
const char* const TextOk = "Variable VLI compressor: OK";
const char* const TextInvalidHandle = "invalid compressor handle";

namespace {

// Whether bytes [block, block + length) share any byte with the storage of
// buffer, its spare capacity included.
template <typename Buffer>
bool Overlaps(const std::uint8_t* block, std::uint32_t length, const Buffer& buffer)
{
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t end = start + buffer.capacity() * sizeof(typename Buffer::value_type);
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(block);
    return first < end && first + length > start;
}

// Spare value slots behind the header count while the decoder runs.
constexpr std::size_t kSpareValues = 1024;
// The block buffer never shrinks below this many bytes.
constexpr std::uint32_t kMinBlockBuffer = 4096;
// Longer arrays are differenced and coded this many values at a time.
constexpr std::uint32_t kChunkValues = 16384;

}  // namespace

CVLICompressor::CVLICompressor()
    : valuesBuffer(),
      blockBuffer(),
      invalidInput(0),
      lastErrorText(),
      encoder(COMPRESS::MakeDefaultCodeTable()),
      differencesBuffer(),
      decoder(COMPRESS::MakeDefaultCodeTable())
{
}

std::uint8_t* CVLICompressor::StartBlock(std::uint32_t size, std::uint32_t count)
{
    blockBuffer.clear();
    blockBuffer.resize(size);
    std::uint8_t* out = blockBuffer.data();
    COMPRESS::WriteBlockHeader(out, count);
    encoder.Begin(out + COMPRESS::BlockHeaderBytes, size - COMPRESS::BlockHeaderBytes);
    return out;
}

bool CVLICompressor::Compress(const std::uint32_t* values, std::uint32_t count, std::uint8_t** block,
                              std::uint32_t* blockLength)
{
    if (values == nullptr || block == nullptr || blockLength == nullptr || count > COMPRESS::MaxBlockValues) {
        invalidInput = 1;
        return false;
    }
    invalidInput = 0;
    try {
        // 8 bytes a value hold the worst code (41 bits) with room to spare;
        // the count bound keeps this product inside 32 bits.
        const std::uint32_t size = std::max(kMinBlockBuffer, count * 8u + COMPRESS::BlockHeaderBytes);
        std::uint32_t streamLength = 0;
        if (count > kChunkValues && !Overlaps(reinterpret_cast<const std::uint8_t*>(values), count * 4u, blockBuffer)) {
            // A piece at a time: the differences of each piece are coded
            // while they are still in the cache, rather than written out for
            // the whole array and read back. Each piece's differences run a
            // few values on into the next, so that the encoder's fast kernel
            // may code up to the piece's end.
            differencesBuffer.resize(kChunkValues + COMPRESS::VariableCoder::kLookAhead);
            StartBlock(size, count);
            std::uint32_t previous = 0;
            for (std::uint32_t start = 0; start < count; start += kChunkValues) {
                const std::uint32_t n = std::min(kChunkValues, count - start);
                const std::uint32_t available = std::min(n + COMPRESS::VariableCoder::kLookAhead, count - start);
                COMPRESS::NeighbourDifferences(values + start, differencesBuffer.data(), available, previous);
                previous = values[start + n - 1];
                // While a piece is coded, the next one's values come into the
                // cache, so that its differences need not wait for memory.
                const std::uint32_t next = start + n;
                encoder.EncodePart(differencesBuffer.data(), n, available, values + next,
                                   std::min(kChunkValues, count - next));
            }
            streamLength = static_cast<std::uint32_t>(encoder.EncodeEnd());
        } else {
            // The differences first: the values may lie in the block buffer
            // itself (a host compressing its last block again), which is
            // about to be cleared and perhaps moved.
            differencesBuffer.resize(count);
            COMPRESS::NeighbourDifferences(values, differencesBuffer.data(), count);
            StartBlock(size, count);
            streamLength = static_cast<std::uint32_t>(encoder.Encode(differencesBuffer.data(), count));
        }
        std::uint8_t* const out = blockBuffer.data();
        // The encoder stores whole words; the block closes with three zero
        // bytes that it counts but does not write. Nothing past them is
        // part of the block.
        std::uint8_t* const trailing = out + COMPRESS::BlockHeaderBytes + streamLength - COMPRESS::TrailingBytes;
        for (std::uint32_t i = 0; i < COMPRESS::TrailingBytes; ++i) trailing[i] = 0;
        *blockLength = COMPRESS::BlockHeaderBytes + streamLength;
        *block = out;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CVLICompressor::Decompress(const std::uint8_t* block, std::uint32_t blockLength, std::uint32_t** values,
                                std::uint32_t* count)
{
    if (block == nullptr || values == nullptr || count == nullptr) return false;
    if (blockLength < COMPRESS::BlockHeaderBytes) return false;
    try {
        // The block may lie in the values buffer itself (a host decompressing
        // the values of an earlier decompression, as when undoing two rounds
        // of compression). That storage then stays, untouched, until the
        // call ends, and the values go to new storage.
        decltype(valuesBuffer) storageOfBlock;
        if (Overlaps(block, blockLength, valuesBuffer)) storageOfBlock.swap(valuesBuffer);
        valuesBuffer.clear();
        const std::uint32_t headerCount = COMPRESS::ReadBlockCount(block);
        const std::uint32_t streamBytes = blockLength - COMPRESS::BlockHeaderBytes;
        // Every value costs at least one bit, so a larger count cannot be
        // true; refusing it keeps the allocation in proportion to the block.
        if (headerCount > std::uint64_t(streamBytes) * 8) return false;
        // The decoder writes only inside these slots and reports how many it
        // wrote; only blocks whose count it fills exactly are read further.
        valuesBuffer.resize(std::size_t(headerCount) + kSpareValues);

        decoder.Begin(block + COMPRESS::BlockHeaderBytes, streamBytes);
        const std::uint32_t capacity =
            static_cast<std::uint32_t>(std::min<std::size_t>(valuesBuffer.size(), UINT32_MAX));
        // The decoder restores the values as it decodes their differences.
        const std::uint32_t decoded = decoder.DecodeRunningSum(valuesBuffer.data(), capacity);
        if (decoded != headerCount) return false;

        valuesBuffer.resize(headerCount);
        *count = decoded;
        *values = valuesBuffer.data();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

const char* CVLICompressor::LastError()
{
    const char* text = invalidInput ? TextInvalidInput : TextOk;
    try {
        lastErrorText = text;
        return lastErrorText.c_str();
    } catch (const std::exception&) {
        return text;  // no memory for the copy: the constant text serves as well
    }
}

}  // namespace QUOR
