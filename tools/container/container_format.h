// The quor file: one or more frames, each a header, records of blocks and an
// end record. Every number is little-endian. A block record carries either a
// block exactly as the library makes it or the values stored as words, with
// the value count and a checksum of the values; the end record carries the
// frame's block and value counts and a checksum of all its values. Files
// written one after the other form one stream. docs/CONTAINER_FORMAT.md shows the
// layout byte by byte. Byte order is the library's (bit_access.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quor_tool {

constexpr std::uint8_t kFrameMagic[4] = {0x8F, 'Q', 'V', 'L'};
constexpr std::uint8_t kFormatVersion = 1;

// Frame header: magic, version, flags, two zero bytes, block size (the most
// values a block of the frame holds), check of the first 12 bytes.
constexpr std::size_t kFrameHeaderBytes = 16;
constexpr std::uint8_t kFlagText = 0x01;  // the values came from decimal text
constexpr std::uint8_t kKnownFlags = kFlagText;

// Records start with a kind byte and three zero bytes.
enum class RecordKind : std::uint8_t { End = 0, Coded = 1, Stored = 2 };
// Block record: kind, length of what follows, value count, checksum.
constexpr std::size_t kBlockRecordBytes = 20;
// End record: kind, block count, value count, checksum of the frame.
constexpr std::size_t kEndRecordBytes = 24;
constexpr std::size_t kRecordKindBytes = 4;

struct FrameHeader {
    std::uint8_t version = kFormatVersion;
    std::uint8_t flags = 0;
    std::uint32_t blockValues = 0;
};

struct BlockRecord {
    RecordKind kind = RecordKind::Coded;
    std::uint32_t length = 0;  // bytes that follow the record
    std::uint32_t count = 0;   // values of the block
    std::uint64_t checksum = 0;
};

struct EndRecord {
    std::uint32_t blocks = 0;
    std::uint64_t values = 0;
    std::uint64_t checksum = 0;
};

void WriteFrameHeader(const FrameHeader& header, std::uint8_t* out);
void WriteBlockRecord(const BlockRecord& record, std::uint8_t* out);
void WriteEndRecord(const EndRecord& record, std::uint8_t* out);

bool StartsWithFrameMagic(const std::uint8_t* bytes);

// Each returns an empty string when the bytes are sound, or what is wrong.
// A frame header: magic, known version, zero bytes, check, block size.
std::string ReadFrameHeader(const std::uint8_t* in, FrameHeader& header);
// A block record (after its four kind bytes were read as those of a block),
// its sizes checked against the frame's block size: a coded block no longer
// than the longest block of its count, stored words four bytes a value.
std::string ReadBlockRecord(const std::uint8_t* in, const FrameHeader& frame, BlockRecord& record);
std::string ReadEndRecord(const std::uint8_t* in, EndRecord& record);

// The block size when none is given: 512 KiB of words, small enough to stay
// in cache and to keep memory low with several threads, large enough that a
// block's record and table cost nothing to speak of (0.01%).
constexpr std::uint32_t kDefaultBlockValues = 1u << 17;

// 16 hex digits.
std::string HexChecksum(std::uint64_t checksum);

}  // namespace quor_tool
