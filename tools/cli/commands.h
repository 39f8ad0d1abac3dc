// The commands of quor, each run on one input. They throw ToolError with a
// one-line message naming the file and the cause.
#pragma once

#include <string>

#include "options.h"

namespace quor_tool {

// Little-endian words (or decimal text) to a file of blocks.
void Compress(const Options& options, const std::string& path);
// A file of blocks, or a bare block, back to words (or text); with
// Command::Test the values are checked and not written.
void Decompress(const Options& options, const std::string& path);
// One line for the file: frames, blocks, values, sizes, ratio, checksum.
void List(const Options& options, const std::string& path, bool first);
// Every frame and block, or what a bare block holds; a bad block is an error.
void Inspect(const Options& options, const std::string& path);

}  // namespace quor_tool
