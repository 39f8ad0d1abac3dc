// Values as little-endian 32-bit words, whatever the machine's byte order:
// on little-endian machines the conversions are plain copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quor_tool {

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

inline std::uint32_t SwapIfBigEndian(std::uint32_t v)
{
    return kLittleEndian ? v : __builtin_bswap32(v);
}

// count values to 4 x count bytes of words.
inline void ValuesToWords(const std::uint32_t* values, std::size_t count, std::uint8_t* words)
{
    if (kLittleEndian) {
        std::memcpy(words, values, 4 * count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = SwapIfBigEndian(values[i]);
        std::memcpy(words + 4 * i, &v, 4);
    }
}

// In place: words read into the values' memory become values.
inline void WordsToValuesInPlace(std::uint32_t* values, std::size_t count)
{
    if (kLittleEndian) return;
    for (std::size_t i = 0; i < count; ++i) values[i] = SwapIfBigEndian(values[i]);
}

}  // namespace quor_tool
