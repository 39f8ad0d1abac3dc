// The object behind a compressor handle: every buffer whose address the
// library hands to a host, the last-error state, and one encoder and one
// decoder, each with its own copy of the built-in code table.
//
// In interface/, the room a host reaches: the exported functions
// (exports.cpp) turn a handle into one of these. The unit tests and the
// benchmark use it directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/variable_coder.h"
#include "codec/variable_decoder.h"
#include "uninitialized_buffer.h"

namespace QUOR {

extern const char* const CompressorGuid;
extern const char* const CompressorDescription;
extern const char* const TextInvalidInput;
extern const char* const TextOk;
extern const char* const TextInvalidHandle;

class CVLICompressor {
public:
    CVLICompressor();
    CVLICompressor(const CVLICompressor&) = delete;
    CVLICompressor& operator=(const CVLICompressor&) = delete;

    // On success the block stays in the handle until the next compression.
    // Refuses null pointers and counts above MaxBlockValues, writing nothing.
    bool Compress(const std::uint32_t* values, std::uint32_t count, std::uint8_t** block,
                  std::uint32_t* blockLength);
    // On success the values stay in the handle until the next decompression.
    // Refuses malformed blocks, writing nothing to the destinations.
    bool Decompress(const std::uint8_t* block, std::uint32_t blockLength, std::uint32_t** values,
                    std::uint32_t* count);
    // Refreshes lastErrorText from the flag and returns its characters.
    const char* LastError();

    // The buffers are sized without being cleared: each operation writes
    // every element that it hands out or reads back.
    UninitializedBuffer<std::uint32_t> valuesBuffer;
    UninitializedBuffer<std::uint8_t> blockBuffer;
    std::uint8_t invalidInput;
    std::string lastErrorText;
    COMPRESS::VariableCoder encoder;
    UninitializedBuffer<std::uint32_t> differencesBuffer;
    COMPRESS::VariableDecoder decoder;

private:
    // Sizes the block buffer, writes the block header and starts the
    // encoder's stream behind it; returns the block's first byte.
    std::uint8_t* StartBlock(std::uint32_t size, std::uint32_t count);
};

}  // namespace QUOR
