// What -l says of a quor file or bare block: from a file's records its
// frames, blocks, values, the frame's checksum and the kind of values, and the
// size -d writes: four bytes a value, or for values made from text the length
// of their lines, for which those blocks are decoded. A bare block, which has
// no records, is checked whole.
#pragma once

#include <cstdint>
#include <string>

#include "byte_stream.h"

namespace quor_tool {

struct Listing {
    bool bare = false;
    std::uint32_t frames = 0;
    std::uint64_t blocks = 0;
    std::uint64_t values = 0;
    std::uint64_t compressed = 0;    // bytes read
    std::uint64_t uncompressed = 0;  // bytes -d writes: words, or the lines of values made from text
    std::uint64_t checksum = 0;    // the last frame's
    std::string kind;              // "bare", "text", "words", or "mixed" for frames of both
};

// Reads the whole input. Throws ToolError for what cannot be read.
Listing ListStream(ByteSource& input);

}  // namespace quor_tool
