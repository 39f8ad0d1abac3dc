// Values as decimal text: numbers from 0 to 4294967295 separated by white
// space or commas in (a UTF-8 byte-order mark at the start is skipped), one
// number a line out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quor_tool {

// Reads numbers from text that arrives in pieces; a number may be split
// between two pieces.
class DecimalReader {
public:
    // Appends the numbers completed in text[0 .. size-1] to values. Throws
    // std::invalid_argument "line N: ..." for anything that is not a number
    // in range.
    void Feed(const char* text, std::size_t size, std::vector<std::uint32_t>& values);
    // The end of the text: completes a last number.
    void Finish(std::vector<std::uint32_t>& values);

private:
    void EndToken(std::vector<std::uint32_t>& values);

    std::string token_;
    std::uint64_t line_ = 1;
    std::size_t seen_ = 0;  // bytes of the text so far, up to the mark's 3
};

// Appends count values, stored as little-endian words, to text, one decimal
// number a line.
void AppendDecimalWords(const std::uint8_t* words, std::size_t count, std::string& text);

}  // namespace quor_tool
