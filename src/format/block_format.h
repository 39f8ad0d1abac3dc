// The compressed block: an 8-byte little-endian header (magic, value count)
// followed by the coded stream in big-endian 32-bit words. Its constants,
// and the header written and read, live here and nowhere else.
//
// In format/, the facts every reader of a block needs. Used by the handle
// (interface/), the encoder and decoder (codec/), the careful kernel and the
// decoding tables (kernels/), and, through quor_format, by the tool, which
// needs nothing but this file and bit_access.h for it.
#pragma once

#include <cstdint>

#include "bit_access.h"

namespace QUOR {
namespace COMPRESS {

constexpr std::uint32_t BlockMagic = 0xEE77;
constexpr std::uint32_t BlockHeaderBytes = 8;

// Writes the block header: the magic, then the value count.
inline void WriteBlockHeader(std::uint8_t* block, std::uint32_t count)
{
    StoreLittleEndian32(block, BlockMagic);
    StoreLittleEndian32(block + 4, count);
}

// The magic at the block's start; readers of this library do not examine it.
inline std::uint32_t ReadBlockMagic(const std::uint8_t* block) { return LoadLittleEndian32(block); }
// The value count the block header states.
inline std::uint32_t ReadBlockCount(const std::uint8_t* block) { return LoadLittleEndian32(block + 4); }

// The coded stream opens with the table header's length, a 32-bit word.
constexpr std::uint32_t TableLengthBytes = 4;

// Ends the coded stream: 15 zero bits, then a one bit (a 16-bit prefix).
constexpr std::uint32_t EndCode = 1;
constexpr std::uint32_t EndCodeLength = 16;

// Bytes the block carries after the stream's last word, so that a reader
// loading whole words from any byte offset stays inside the block.
constexpr std::uint32_t TrailingBytes = 3;

// Longest code of the built-in table: a 9-bit prefix and 32 raw bits.
constexpr std::uint32_t MaxCodeBits = 41;

// The most values one block holds: beyond it the worst-case stream no longer
// has a length that fits the encoder's 32-bit result (4 x words + 3 must stay
// below 2^31), and 8 bytes of buffer a value would no longer fit 32 bits.
// Hosts know it as QUOR_COMPRESSOR_MAX_COUNT (include/quor_compressor.h);
// interface/exports.cpp holds the two equal.
constexpr std::uint32_t MaxBlockValues = 52377643;

}  // namespace COMPRESS
}  // namespace QUOR
