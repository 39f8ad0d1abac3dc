// Compression of one input into one frame: blocks of a fixed number of
// values, compressed by worker threads, each block written as the library's
// block or, where coding would make it larger, as stored words.
#pragma once

#include <cstdint>
#include <string>

#include "file_io.h"
#include "progress.h"
#include "value_source.h"

namespace quor_tool {

struct FrameSettings {
    std::uint32_t blockValues;
    unsigned threads;
    bool fromText;  // recorded in the frame, so that decompression writes text
};

struct StreamTotals {
    std::uint64_t values = 0;
    std::uint64_t blocks = 0;
    std::uint64_t written = 0;  // bytes
};

StreamTotals WriteFrames(ValueSource& source, Output& out, const FrameSettings& settings, const std::string& name,
                         const Input& input, Progress& progress);

}  // namespace quor_tool
