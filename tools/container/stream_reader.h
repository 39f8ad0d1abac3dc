// Reads a quor file record by record: frames one after the other (files
// joined end to end), or one bare block as the library makes it (files of
// earlier versions, blocks saved by hosts). Every size a record states is
// checked before anything is allocated for it; payloads are read on request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container_format.h"
#include "byte_stream.h"

namespace quor_tool {

class StreamReader {
public:
    enum class Item {
        Block,      // a block record; its payload is next
        FrameEnd,   // an end record whose counts match the frame's blocks
        BareBlock,  // the input is one bare block; its payload is next
        End,        // the end of the input, after a whole frame
    };

    explicit StreamReader(ByteSource& input);

    // Reads the next record. Throws ToolError for anything that cannot be
    // read, with the reason and the byte where it was found.
    Item Next();
    // The payload of the current block, or the whole bare block: at most as
    // many bytes as a block of its count can take.
    void ReadPayload(std::vector<std::uint8_t>& payload);
    // After ReadPayload of a bare block: the error to report when the input
    // goes on past those bytes (checked once the block itself was read), or "".
    std::string BareBlockExcess() const;
    void SkipPayload();

    const FrameHeader& Frame() const { return frame_; }
    bool FrameStarted() const { return frames_ > 0; }  // a frame header was read
    const BlockRecord& Block() const { return block_; }
    const EndRecord& FrameEnd() const { return end_; }
    std::uint32_t Frames() const { return frames_; }
    // Where the current block's payload starts in the input.
    std::uint64_t PayloadOffset() const { return recordOffset_ + kBlockRecordBytes; }
    // "block 3 of frame 1 (byte 1234)" for the current block.
    std::string Where() const;
    // "NAME: damaged: WHY".
    ToolError Damaged(const std::string& why) const;

private:
    std::size_t ReadHead(std::uint8_t* bytes, std::size_t size);
    void ReadRecordRest(std::uint8_t* bytes, std::size_t size, const char* what);
    Item StartFrame(const std::uint8_t* magic);
    std::uint64_t Remaining() const;

    ByteSource& input_;
    bool bare_ = false;
    bool inFrame_ = false;
    std::uint32_t frames_ = 0;
    FrameHeader frame_;
    BlockRecord block_;
    EndRecord end_;
    std::uint32_t blocksInFrame_ = 0;
    std::uint64_t valuesInFrame_ = 0;
    std::uint64_t recordOffset_ = 0;
    std::uint64_t payloadLength_ = 0;  // of the current block, until read
    std::uint8_t bareHeader_[8] = {};
    std::size_t bareHeld_ = 0;  // header bytes of a bare block read so far
    bool bareTooLong_ = false;
};

}  // namespace quor_tool
