// The text that `quor inspect` prints for one block.
#pragma once

#include <cstdint>
#include <string>

#include "block_inspector.h"

namespace quor_tool {

// What the library itself made of the block.
struct LibraryVerdict {
    bool accepted;
    std::uint32_t count;
};

// Header fields, stream, values, bits per value, classes and, for a bad
// block, where and why reading stopped.
std::string FormatReport(const std::string& name, const BlockReport& report, const LibraryVerdict& library);

// One line per coded value: where it starts, its class and bits, the
// difference and the value it restores (for -v).
std::string FormatCode(const CodeRecord& code, std::uint32_t value);

}  // namespace quor_tool
