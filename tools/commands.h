// The three commands of quor, each run on one input. They throw ToolError
// with a one-line message naming the file and the cause.
#pragma once

#include <string>

#include "options.h"

namespace quor_tool {

// Little-endian words (or decimal text) to one block.
void Compress(const Options& options, const std::string& path);
// A block to little-endian words (or decimal text).
void Decompress(const Options& options, const std::string& path);
// Prints what the block holds; a malformed block is an error.
void Inspect(const Options& options, const std::string& path);

}  // namespace quor_tool
