// The values of an input, a block at a time: little-endian words, or decimal
// text with --text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "file_io.h"
#include "value_text.h"

namespace quor_tool {

class ValueSource {
public:
    ValueSource(Input& input, bool text);

    // Replaces values with the next up to max values; false (and no values)
    // at the end of the input. Throws ToolError for bytes that are not whole
    // words, and for text that is not numbers.
    bool Next(std::vector<std::uint32_t>& values, std::size_t max);

private:
    bool NextWords(std::vector<std::uint32_t>& values, std::size_t max);
    bool NextText(std::vector<std::uint32_t>& values, std::size_t max);

    Input& input_;
    bool text_;
    bool ended_ = false;
    std::uint64_t bytes_ = 0;
    DecimalReader reader_;
    std::vector<char> chunk_;
    std::vector<std::uint32_t> pending_;  // numbers read past the last block
    std::size_t pendingStart_ = 0;
};

}  // namespace quor_tool
