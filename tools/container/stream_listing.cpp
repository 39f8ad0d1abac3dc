/*
 * Sums up an input in one pass: a StreamReader hands over the records, and their fields give most
 * of the totals. Payloads are read and checked just for blocks made from text and for a bare
 * block; the others are left for the reader to skip on its next step. Damage that is met ends the
 * listing with a ToolError, so no partial result is returned.
 */
#include "stream_listing.h"

#include <vector>

#include "block_check.h"
#include "block_classes.h"
#include "codec.h"
#include "stream_reader.h"
#include "value_text.h"

namespace quor_tool {

Listing ListStream(ByteSource& input)
{
    StreamReader reader(input);
    Listing l;
    Codec codec;
    CheckedBlock checked;
    std::vector<std::uint8_t> payload;
    std::string text;
    for (StreamReader::Item item = reader.Next(); item != StreamReader::Item::End; item = reader.Next()) {
        if (item == StreamReader::Item::Block) {
            ++l.blocks;
            l.values += reader.Block().count;
            if ((reader.Frame().flags & kFlagText) == 0) {
                // Worked out in 64 bits, so that a large count does not wrap. The payload stays
                // unread, and the next call of Next skips it.
                l.uncompressed += 4 * std::uint64_t(reader.Block().count);
                continue;
            }
            // Values made from text come back as decimal lines, whose length
            // only the values tell: the block is decoded (and so checked).
            reader.ReadPayload(payload);
            CheckBlock(codec, &reader.Block(), payload, true, checked);
            if (checked.verdict == BlockVerdict::Refused) throw ToolError(input.Name() + ": out of memory");
            if (checked.verdict != BlockVerdict::Sound)
                throw reader.Damaged(reader.Where() + ": " +
                                     DescribeDamage(checked, reader.Block(), reader.PayloadOffset()));
            text.clear();
            AppendDecimalWords(checked.words, checked.count, text);
            l.uncompressed += text.size();
        } else if (item == StreamReader::Item::FrameEnd) {
            l.checksum = reader.FrameEnd().checksum;
        } else {
            // A bare block has no records to list: it is checked as -t checks
            // it, so that -l never lists what is not a block.
            std::vector<std::uint8_t>& block = payload;
            reader.ReadPayload(block);
            CheckBlock(codec, nullptr, block, true, checked);
            if (checked.verdict == BlockVerdict::Malformed) throw ToolError(input.Name() + ": " + checked.malformed);
            if (checked.verdict != BlockVerdict::Sound) throw ToolError(input.Name() + ": out of memory");
            const std::string excess = reader.BareBlockExcess();
            // Asked only once the block was found sound, so that a fault in the block itself is
            // reported before its excess length.
            if (!excess.empty()) throw ToolError(excess);
            l.bare = true;
            l.blocks = 1;
            l.values = format::ReadBlockCount(block.data());
            l.uncompressed = 4 * l.values;
            // Passes over the kind test below, which needs a frame header; a bare block has none.
            continue;
        }
        const std::string kind = (reader.Frame().flags & kFlagText) != 0 ? "text" : "words";
        if (l.kind.empty()) l.kind = kind;
        // Once mixed it stays so, as no frame's kind equals it: text, words, text gives text,
        // mixed, mixed.
        if (l.kind != kind) l.kind = "mixed";
    }
    l.compressed = input.Position();
    l.frames = reader.Frames();
    if (l.bare) l.kind = "bare";
    return l;
}

}  // namespace quor_tool
