// Values and the little-endian 32-bit words that files hold them as, whatever
// the machine's byte order: each word goes through the library's byte-order
// helpers (bit_access.h), and on a little-endian machine, where values and
// words are the same bytes, a conversion is one copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bit_access.h"

namespace quor_tool {

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// count values to 4 x count bytes of words; no values, no bytes touched.
inline void ValuesToWords(const std::uint32_t* values, std::size_t count, std::uint8_t* words)
{
    if (count == 0) return;
    if (kLittleEndian) {
        std::memcpy(words, values, 4 * count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) QUOR::COMPRESS::StoreLittleEndian32(words + 4 * i, values[i]);
}

// In place: words read into the values' memory become values.
inline void WordsToValuesInPlace(std::uint32_t* values, std::size_t count)
{
    if (kLittleEndian) return;
    std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(values);
    for (std::size_t i = 0; i < count; ++i) values[i] = QUOR::COMPRESS::LoadLittleEndian32(bytes + 4 * i);
}

}  // namespace quor_tool
