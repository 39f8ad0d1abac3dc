/*
 * Walks the input as a state machine driven by Next, which reads a few head bytes and tells from
 * them, and from whether a frame is open, what record they begin. After a block the caller may
 * take the payload with ReadPayload; otherwise the next call of Next skips it, and payloadLength_
 * tells which has happened. Blocks and values are counted on the way and compared with the end
 * record. recordOffset_ keeps where the current record began, for error messages and
 * PayloadOffset.
 */
#include "stream_reader.h"

#include <algorithm>

#include "block_classes.h"
#include "block_inspector.h"

namespace quor_tool {

namespace {

// Two lower-case digits a byte with a space between bytes: the bytes 81 and 10 give "51 0a", and
// no bytes give an empty text.
std::string Hex(const std::uint8_t* bytes, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

}  // namespace

StreamReader::StreamReader(ByteSource& input) : input_(input) {}

std::string StreamReader::Where() const
{
    return "block " + std::to_string(blocksInFrame_) + " of frame " + std::to_string(frames_) + " (byte " +
           std::to_string(recordOffset_) + ")";
}

ToolError StreamReader::Damaged(const std::string& why) const
{
    return ToolError(input_.Name() + ": damaged: " + why);
}

std::uint64_t StreamReader::Remaining() const
{
    // A negative size means that the length is not known. The largest number then lets a block's
    // stated length pass in Next, and ReadPayload or SkipPayload finds out if the input is too
    // short.
    if (input_.Size() < 0) return UINT64_MAX;
    const std::uint64_t size = std::uint64_t(input_.Size());
    return size > input_.Position() ? size - input_.Position() : 0;
}

std::size_t StreamReader::ReadHead(std::uint8_t* bytes, std::size_t size)
{
    recordOffset_ = input_.Position();
    return input_.ReadFull(bytes, size);
}

void StreamReader::ReadRecordRest(std::uint8_t* bytes, std::size_t size, const char* what)
{
    if (input_.ReadFull(bytes, size) != size)
        throw Damaged(std::string("the file ends inside ") + what + " at byte " + std::to_string(recordOffset_));
}

StreamReader::Item StreamReader::StartFrame(const std::uint8_t* magic)
{
    std::uint8_t bytes[kFrameHeaderBytes];
    std::copy(magic, magic + kRecordKindBytes, bytes);
    ReadRecordRest(bytes + kRecordKindBytes, kFrameHeaderBytes - kRecordKindBytes, "a frame header");
    // Counted before the header is checked, so that an error names this frame; the first is frame
    // 1.
    ++frames_;
    const std::string why = ReadFrameHeader(bytes, frame_);
    if (!why.empty()) throw Damaged("frame " + std::to_string(frames_) + " (byte " + std::to_string(recordOffset_) +
                                    "): " + why);
    inFrame_ = true;
    blocksInFrame_ = 0;
    valuesInFrame_ = 0;
    // A frame header is no item of its own: the caller gets the record after it. With inFrame_
    // set, this call cannot come back here, so the nesting ends at one level.
    return Next();
}

StreamReader::Item StreamReader::Next()
{
    if (payloadLength_ > 0) SkipPayload();
    if (bare_) return Item::End;
    std::uint8_t head[kRecordKindBytes];
    const std::size_t got = ReadHead(head, sizeof head);
    if (!inFrame_) {
        if (frames_ == 0) {
            // The first bytes tell a frame from a bare block.
            if (got == 0) throw ToolError(input_.Name() + ": empty, not a quor file");
            if (got == sizeof head && StartsWithFrameMagic(head)) return StartFrame(head);
            if (got == sizeof head && format::ReadBlockMagic(head) == format::BlockMagic) {
                std::copy(head, head + 4, bareHeader_);
                bare_ = true;
                bareHeld_ = 4 + input_.ReadFull(bareHeader_ + 4, 4);
                // A header cut short is the block's own fault, told by its reader.
                if (bareHeld_ < 8) return Item::BareBlock;
                const std::uint32_t count = format::ReadBlockCount(bareHeader_);
                if (count > format::MaxBlockValues)
                    throw ToolError(input_.Name() + ": malformed block: its header counts " + std::to_string(count) +
                                    " values, more than the " + std::to_string(format::MaxBlockValues) +
                                    " a block holds");
                // The first 8 bytes are already in bareHeader_, so only the rest of the longest
                // block of this count may follow. This is an upper bound: the input may end
                // sooner.
                payloadLength_ = LongestBlock(count) - 8;
                return Item::BareBlock;
            }
            throw ToolError(input_.Name() + ": not a quor file (it starts with " + Hex(head, got) + ")");
        }
        // Between frames the input may end or go on with another frame; even one stray byte is an
        // error.
        if (got == 0) return Item::End;
        if (got == sizeof head && StartsWithFrameMagic(head)) return StartFrame(head);
        throw Damaged("unexpected bytes after frame " + std::to_string(frames_) + " (byte " +
                      std::to_string(recordOffset_) + "): " + Hex(head, got));
    }

    if (got < sizeof head)
        throw Damaged("the file ends at byte " + std::to_string(recordOffset_ + got) + ", inside frame " +
                      std::to_string(frames_) + " before its end record");
    if (head[0] == static_cast<std::uint8_t>(RecordKind::End)) {
        std::uint8_t bytes[kEndRecordBytes];
        std::copy(head, head + sizeof head, bytes);
        ReadRecordRest(bytes + sizeof head, kEndRecordBytes - sizeof head, "an end record");
        const std::string where = "the end record of frame " + std::to_string(frames_) + " (byte " +
                                  std::to_string(recordOffset_) + ")";
        const std::string why = ReadEndRecord(bytes, end_);
        if (!why.empty()) throw Damaged(where + ": " + why);
        // The stated counts must agree with the records seen, so that a dropped or doubled block
        // is noticed although each record by itself reads well.
        if (end_.blocks != blocksInFrame_ || end_.values != valuesInFrame_)
            throw Damaged(where + " counts " + CountOf(end_.blocks, "block") + " and " +
                          CountOf(end_.values, "value") + "; the frame holds " + CountOf(blocksInFrame_, "block") +
                          " and " + CountOf(valuesInFrame_, "value"));
        inFrame_ = false;
        return Item::FrameEnd;
    }

    std::uint8_t bytes[kBlockRecordBytes];
    std::copy(head, head + sizeof head, bytes);
    // Counted before the rest of its record is read, so that Where names this block, from 1 up, if
    // the record is damaged.
    ++blocksInFrame_;
    ReadRecordRest(bytes + sizeof head, kBlockRecordBytes - sizeof head, "a block record");
    const std::string why = ReadBlockRecord(bytes, frame_, block_);
    if (!why.empty()) throw Damaged(Where() + ": " + why);
    // Said as a pipe's reader finds it, at the end of the input, so that a
    // file and a pipe of the same bytes get the same message.
    if (block_.length > Remaining())
        throw Damaged(Where() + ": the file ends inside the block, at byte " + std::to_string(input_.Size()));
    valuesInFrame_ += block_.count;
    payloadLength_ = block_.length;
    return Item::Block;
}

void StreamReader::ReadPayload(std::vector<std::uint8_t>& payload)
{
    std::size_t used = 0;
    if (bare_) {
        // A bare block has no length of its own: it is the rest of the input,
        // no longer than a block of its count can be.
        payload.assign(bareHeader_, bareHeader_ + bareHeld_);
        used = bareHeld_;
    } else {
        payload.clear();
    }
    // Grown as the bytes arrive, so that a length the input does not hold
    // never becomes one large allocation.
    const std::uint64_t want = used + payloadLength_;
    while (used < want) {
        // Starts at 1 MiB and doubles up to what is wanted: for a payload of 5 MiB the sizes are
        // 1, 2, 4 and 5 MiB.
        const std::uint64_t size = std::min<std::uint64_t>(want, std::max<std::uint64_t>(used * 2, 1 << 20));
        payload.resize(static_cast<std::size_t>(size));
        const std::size_t n = input_.ReadFull(payload.data() + used, payload.size() - used);
        used += n;
        if (used < payload.size()) break;
    }
    payload.resize(used);
    payloadLength_ = 0;
    if (bare_) {
        std::uint8_t extra;
        // One more byte tells whether the input goes on; with fewer than 8 header bytes it had
        // already ended. The result is kept for BareBlockExcess and not thrown, so that the caller
        // can report a fault in the block first.
        bareTooLong_ = bareHeld_ == 8 && input_.ReadFull(&extra, 1) == 1;
        return;
    }
    if (used < want) throw Damaged(Where() + ": the file ends inside the block, at byte " +
                                   std::to_string(input_.Position()));
}

std::string StreamReader::BareBlockExcess() const
{
    if (!bareTooLong_) return "";
    return input_.Name() + ": malformed block: longer than a block of " +
           CountOf(format::ReadBlockCount(bareHeader_), "value") + " can be";
}

void StreamReader::SkipPayload()
{
    const std::uint64_t n = payloadLength_;
    payloadLength_ = 0;
    // No record follows a bare block, so its bytes can stay unread; Next then returns End.
    if (bare_) return;
    if (input_.Skip(n) < n)
        throw Damaged(Where() + ": the file ends inside the block, at byte " + std::to_string(input_.Position()));
}

}  // namespace quor_tool
