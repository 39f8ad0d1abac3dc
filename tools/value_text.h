// Values as decimal text: whitespace-separated numbers from 0 to 4294967295
// in, one number a line out.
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
};

// Appends values[0 .. count-1] to text, one decimal number a line.
void AppendDecimalLines(const std::uint32_t* values, std::size_t count, std::string& text);

}  // namespace quor_tool
