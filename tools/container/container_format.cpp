/*
 * Converts frame headers, block records and end records between structs and their fixed byte
 * layouts. The readers return the first problem they find as text, or an empty string when there
 * is none. A block record can be judged only against a frame header already read, because the
 * frame's block size bounds the record's count and the count in turn bounds its length.
 */
#include "container_format.h"

#include <cstdio>
#include <cstring>

#include "block_classes.h"
#include "block_inspector.h"
#include "checksum.h"

using QUOR::COMPRESS::LoadLittleEndian32;
using QUOR::COMPRESS::LoadLittleEndian64;
using QUOR::COMPRESS::StoreLittleEndian32;
using QUOR::COMPRESS::StoreLittleEndian64;

namespace quor_tool {

std::string HexChecksum(std::uint64_t checksum)
{
    // Room for 16 digits and the final null. Leading zeros are kept, so 0xab gives fourteen zeros
    // and then ab.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(checksum));
    return text;
}

namespace {

void WriteKind(RecordKind kind, std::uint8_t* out)
{
    out[0] = static_cast<std::uint8_t>(kind);
    out[1] = out[2] = out[3] = 0;
}

bool IsZero(const std::uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

}  // namespace

void WriteFrameHeader(const FrameHeader& header, std::uint8_t* out)
{
    std::memcpy(out, kFrameMagic, 4);
    out[4] = header.version;
    out[5] = header.flags;
    out[6] = out[7] = 0;
    StoreLittleEndian32(out + 8, header.blockValues);
    // The check covers bytes 0 to 11, so it is computed after all of them are set, the two zero
    // bytes included.
    StoreLittleEndian32(out + 12, HeaderCheck(out, 12));
}

void WriteBlockRecord(const BlockRecord& record, std::uint8_t* out)
{
    WriteKind(record.kind, out);
    StoreLittleEndian32(out + 4, record.length);
    StoreLittleEndian32(out + 8, record.count);
    // The checksum fills bytes 12 to 19, which makes up kBlockRecordBytes; out must have room for
    // all 20.
    StoreLittleEndian64(out + 12, record.checksum);
}

void WriteEndRecord(const EndRecord& record, std::uint8_t* out)
{
    WriteKind(RecordKind::End, out);
    StoreLittleEndian32(out + 4, record.blocks);
    StoreLittleEndian64(out + 8, record.values);
    StoreLittleEndian64(out + 16, record.checksum);
}

bool StartsWithFrameMagic(const std::uint8_t* bytes) { return std::memcmp(bytes, kFrameMagic, 4) == 0; }

std::string ReadFrameHeader(const std::uint8_t* in, FrameHeader& header)
{
    if (!StartsWithFrameMagic(in)) return "no frame starts here";
    // A later version may lay out the rest differently: say so before any
    // other check.
    if (in[4] != kFormatVersion)
        return "the frame has format version " + std::to_string(in[4]) + "; this quor reads version " +
               std::to_string(kFormatVersion);
    // Comes before the flags and block size are judged, so that a damaged header is reported as
    // such and not as an odd flag or size.
    if (LoadLittleEndian32(in + 12) != HeaderCheck(in, 12)) return "the frame header fails its check";
    header.version = in[4];
    header.flags = in[5];
    header.blockValues = LoadLittleEndian32(in + 8);
    if ((header.flags & ~kKnownFlags) != 0 || !IsZero(in + 6, 2)) return "the frame header has unknown flags";
    if (header.blockValues == 0 || header.blockValues > format::MaxBlockValues)
        return "the frame's block size " + std::to_string(header.blockValues) + " is out of range";
    return "";
}

std::string ReadBlockRecord(const std::uint8_t* in, const FrameHeader& frame, BlockRecord& record)
{
    record.kind = static_cast<RecordKind>(in[0]);
    record.length = LoadLittleEndian32(in + 4);
    record.count = LoadLittleEndian32(in + 8);
    record.checksum = LoadLittleEndian64(in + 12);
    // The cast above can yield a value that is no enumerator. Whatever is not Coded or Stored is
    // rejected here, End included.
    if (!IsZero(in + 1, 3) || (record.kind != RecordKind::Coded && record.kind != RecordKind::Stored))
        return "unknown record kind " + std::to_string(in[0]);
    if (record.count == 0 || record.count > frame.blockValues)
        return "a block of " + CountOf(record.count, "value") + " in a frame of blocks of at most " +
               std::to_string(frame.blockValues);
    // The product is taken in 64 bits: in 32 bits a count of 2^30 would wrap to 0 and match a
    // length of 0.
    if (record.kind == RecordKind::Stored && record.length != 4ull * record.count)
        return "stored words of " + CountOf(record.length, "byte") + " for " + CountOf(record.count, "value");
    if (record.kind == RecordKind::Coded &&
        (record.length < kShortestBlock || record.length > LongestBlock(record.count)))
        return "a coded block of " + CountOf(record.length, "byte") + " cannot hold " +
               CountOf(record.count, "value");
    return "";
}

std::string ReadEndRecord(const std::uint8_t* in, EndRecord& record)
{
    // The kind byte itself is not looked at, so the caller must already have found it to be End.
    // The totals are only loaded; comparing them with the blocks is up to the caller.
    if (!IsZero(in + 1, 3)) return "unknown record kind";
    record.blocks = LoadLittleEndian32(in + 4);
    record.values = LoadLittleEndian64(in + 8);
    record.checksum = LoadLittleEndian64(in + 16);
    return "";
}

}  // namespace quor_tool
