#include "stream_listing.h"

#include <vector>

#include "block_classes.h"
#include "stream_reader.h"

namespace quor_tool {

Listing ListStream(ByteSource& input)
{
    StreamReader reader(input);
    Listing l;
    for (StreamReader::Item item = reader.Next(); item != StreamReader::Item::End; item = reader.Next()) {
        if (item == StreamReader::Item::Block) {
            ++l.blocks;
            l.values += reader.Block().count;
        } else if (item == StreamReader::Item::FrameEnd) {
            l.checksum = reader.FrameEnd().checksum;
        } else {
            // A bare block holds as many values as its header says when sound.
            std::vector<std::uint8_t> block;
            reader.ReadPayload(block);
            l.bare = true;
            l.blocks = 1;
            l.values = format::ReadBlockCount(block.data());
        }
    }
    l.compressed = input.Position();
    l.frames = reader.Frames();
    l.kind = l.bare ? "bare" : (reader.Frame().flags & kFlagText) != 0 ? "text" : "words";
    return l;
}

}  // namespace quor_tool
