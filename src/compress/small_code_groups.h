// What the wide encoding kernels share: the tables they read, the packer's
// state they carry in and out, and their cores, which code whole groups of
// differences (sixteen with AVX-512, eight with AVX2).
#pragma once

#include <cstdint>

namespace QUOR {
namespace COMPRESS {

// The tiny-code table covers the differences from -kTinyOffset to
// kTinyCodes - 1 - kTinyOffset, indexed by the difference plus kTinyOffset.
constexpr std::uint32_t kTinyCodes = 32;
constexpr std::uint32_t kTinyOffset = 15;
// The longest code the tiny-code table may hold: eight of them fill 56 bits.
constexpr std::uint32_t kLongestTinyCode = 7;

// The small-code tables a wide kernel reads (see EncodeTables).
struct SmallCodeView {
    const std::uint64_t* codes;     // left-aligned code of each small difference
    const std::uint8_t* lengths;    // its length
    const std::uint32_t* tinyCodes; // kTinyCodes entries: code right-aligned above 8 bits of length
    bool tiny;                      // whether every tiny difference's code is at most kLongestTinyCode bits
    std::uint32_t limit;            // magnitudes below limit are small
    std::uint32_t rawPrefix;        // prefix length of the raw class
};

// The packer: its first `used` bits (fewer than 8), left-aligned in acc,
// are the stream from byte out on; every 8-byte store at out lands inside
// the stream.
struct PackerState {
    std::uint8_t* out;
    std::uint64_t acc;
    std::uint32_t used;
};

// Code groups of values from values[0] while a whole group is left of
// count; return how many values they coded.
std::uint32_t EncodeGroupsAvx512(const std::uint32_t* values, std::uint32_t count, const SmallCodeView& tables,
                                 PackerState& state);
std::uint32_t EncodeGroupsAvx2(const std::uint32_t* values, std::uint32_t count, const SmallCodeView& tables,
                               PackerState& state);

}  // namespace COMPRESS
}  // namespace QUOR
