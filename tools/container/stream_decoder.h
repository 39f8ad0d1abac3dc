// Decompression of a quor file or bare block from any byte source: the
// records read in order, each block checked (block_check.h) by worker
// threads, and the values handed on in file order. What -d and -t run, and
// what the container fuzz target drives on memory.
#pragma once

#include <cstdint>

#include "byte_stream.h"
#include "stream_reader.h"

namespace quor_tool {

class Progress;

class StreamDecoder {
public:
    // Reads the first record, which tells what the input holds before any
    // output exists. Throws ToolError.
    explicit StreamDecoder(ByteSource& input);

    // The first frame was made from text.
    bool RecordedText() const;

    struct Totals {
        std::uint64_t blocks = 0;
        std::uint64_t values = 0;
        std::uint64_t written = 0;  // bytes
    };
    // Checks every block and frame, writing the values to out (none: a test)
    // as little-endian words or decimal lines, with threads workers. Throws
    // ToolError for the first damage in file order, the same at any number
    // of threads. With oneKind set, a frame made from text after one made
    // from words (or the other way round) is an error: the output would mix
    // text and words.
    Totals Run(unsigned threads, bool text, bool oneKind, ByteSink* out, Progress* progress);

private:
    ByteSource& input_;
    StreamReader reader_;
    StreamReader::Item first_;
};

}  // namespace quor_tool
