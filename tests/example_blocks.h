// Reference blocks: values and the exact block that compression makes of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quor_test {

// Every stream of the built-in table starts with these 24 bytes: the table
// header length (22), then the serialized table (widths, codes), then the
// first two bytes of separateZero; its last two, 00 01, begin each tail.
constexpr const char* kStreamStart = "00000016 00040506 07090a0b 20010203 04050607 08090000 ";

struct ExampleBlock {
    const char* name;
    std::vector<std::uint32_t> values;
    std::string hex;  // spaces are for reading only
};

inline std::vector<std::uint8_t> FromHex(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        int nibble = -1;
        if (c >= '0' && c <= '9') nibble = c - '0';
        else if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
        if (nibble < 0) continue;
        if (high < 0) {
            high = nibble;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + nibble));
            high = -1;
        }
    }
    return bytes;
}

inline std::string ToHex(const std::uint8_t* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (i > 0 && i % 4 == 0) text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

inline const std::vector<ExampleBlock>& ExampleBlocks()
{
    static const std::vector<ExampleBlock> blocks = {
        {"Empty", {},
         std::string("77ee0000 00000000 ") + kStreamStart + "00010001 000000"},
        {"Zero", {0},
         std::string("77ee0000 01000000 ") + kStreamStart + "00018000 80000000 000000"},
        {"One", {1},
         std::string("77ee0000 01000000 ") + kStreamStart + "00014000 02000000 000000"},
        {"ThreeFives", {5, 5, 5},
         std::string("77ee0000 03000000 ") + kStreamStart + "00015180 00800000 000000"},
        {"SmallSteps", {100, 101, 99},
         std::string("77ee0000 03000000 ") + kStreamStart + "00011cc8 11800080 000000"},
        {"RawBoundary", {0, 3825, 0},
         std::string("77ee0000 03000000 ") + kStreamStart + "00018040 0003bc40 "
         "3ffffe21 e0002000 000000"},
        {"RawStraddle", {0, 4000000000u, 7},
         std::string("77ee0000 03000000 ") + kStreamStart + "0001807b 9aca0000 "
         "22329b00 e0002000 000000"},
    };
    return blocks;
}

}  // namespace quor_test
