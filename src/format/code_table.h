// DetermineCodeAndBase is the code table: it divides the magnitudes of signed
// 32-bit differences into classes, each named in the stream by a unary prefix
// and carrying a payload of a fixed width. The last class is raw: its values
// travel as 32 bits. The payload of a class, its width and its rules both
// ways (MakePayload, ValueFromPayload) are defined here, once.
//
// In format/, the facts every reader of a block needs. The encoder and the
// decoder (codec/) each hold a copy of the table, the kernels' tables
// (kernels/) are built from one, and the tool's inspector takes the built-in
// table's constants (Default...) through quor_format, linking nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace QUOR {
namespace COMPRESS {

// 2^0 .. 2^31, shared by every table; indexed by a payload width.
extern const std::uint32_t powersOfTwo[32];

struct DetermineCodeAndBase {
    // Builds a table from per-class payload widths and prefix codes (a code is
    // the prefix length in bits). With separateZero != 0 class 0 holds the
    // magnitude 0 alone and class 1 starts at separateZero.
    // Throws std::logic_error when widths and codes differ in length, and
    // std::invalid_argument for tables whose lookups would leave the arrays
    // (fewer than 2 or more than 255 classes, a code of 0, 16 or beyond the
    // code index, a non-raw width above 31).
    DetermineCodeAndBase(const std::vector<std::uint32_t>& widths,
                         const std::vector<std::uint32_t>& codes,
                         std::uint32_t separateZero);
    DetermineCodeAndBase(const DetermineCodeAndBase& other);
    DetermineCodeAndBase& operator=(const DetermineCodeAndBase&) = delete;
    virtual std::uint32_t HeaderSize() const;
    virtual ~DetermineCodeAndBase();

    // Class of a difference (read as signed): returns its base and reports its
    // prefix code and payload width.
    std::uint32_t CodeForValue(std::uint32_t value, std::uint32_t& code, std::uint32_t& width) const;
    // Class named by a prefix length: returns its base and reports its width.
    // Prefix lengths with no entry in the code index answer as class 0.
    std::uint32_t BaseForCode(std::uint32_t code, std::uint32_t& width) const;
    std::uint32_t ClassOfCode(std::uint32_t code) const;

    std::uint8_t GetClassCount() const { return static_cast<std::uint8_t>(classCount); }
    std::uint32_t GetSeparateZero() const { return separateZero; }
    const std::vector<std::uint32_t>& GetBitWidths() const { return bitWidths; }
    const std::vector<std::uint32_t>& GetCodes() const { return codes; }
    const std::vector<std::uint32_t>& GetBases() const { return bases; }
    const std::vector<std::uint32_t>& GetLimits() const { return limits; }
    const std::vector<std::uint32_t>& GetCodeIndex() const { return codeIndex; }
    static const std::uint32_t* GetPowersOfTwo() { return QUOR::COMPRESS::powersOfTwo; }

    std::uint32_t classCount;
    const std::uint32_t* powersOfTwo;
    std::vector<std::uint32_t> bitWidths;
    std::vector<std::uint32_t> codes;
    std::vector<std::uint32_t> bases;
    std::vector<std::uint32_t> limits;
    std::vector<std::uint32_t> codeIndex;
    const std::uint32_t* bitWidthsData;
    const std::uint32_t* codesData;
    const std::uint32_t* basesData;
    const std::uint32_t* limitsData;
    const std::uint32_t* codeIndexData;
    std::uint32_t separateZero;

private:
    void PointAtArrays();
    void CheckLimits() const;
    void BuildRanges();
    void BuildCodeIndex();
};

// The nine-class table every compressor uses: widths 0 4 5 6 7 9 10 11 32,
// codes 1 to 9, zero in a class of its own. The constants serve readers of
// blocks that need the classes without building a table (this header needs
// no library to link for them); MakeDefaultCodeTable builds from them.
constexpr std::uint32_t DefaultClassCount = 9;
constexpr std::uint32_t DefaultBitWidths[DefaultClassCount] = {0, 4, 5, 6, 7, 9, 10, 11, 32};
constexpr std::uint32_t DefaultCodes[DefaultClassCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr std::uint32_t DefaultSeparateZero = 1;

// The smallest magnitude of class k of the built-in table (0 for the raw
// class), as the table's constructor works it out.
constexpr std::uint32_t DefaultClassBase(std::uint32_t k)
{
    if (k == 0 || k + 1 >= DefaultClassCount) return 0;
    std::uint32_t base = DefaultSeparateZero;
    for (std::uint32_t i = 1; i < k; ++i) base += 1u << DefaultBitWidths[i];
    return base;
}
// The smallest magnitude the built-in table codes raw: 3825.
constexpr std::uint32_t DefaultRawFrom =
    DefaultClassBase(DefaultClassCount - 2) + (1u << DefaultBitWidths[DefaultClassCount - 2]);

DetermineCodeAndBase MakeDefaultCodeTable();
// Whether a table holds the same classes as the one MakeDefaultCodeTable makes.
bool IsDefaultCodeTable(const DetermineCodeAndBase& table);

// Magnitude of a difference read as signed 32-bit; -2^31 gives 2^31.
constexpr std::uint32_t MagnitudeOf(std::uint32_t value)
{
    return (value & 0x80000000u) ? 0u - value : value;
}

// Payload bits that carry the sign: the lowest one, set for a negative
// difference. Every non-raw payload is the offset of the magnitude from its
// class's base, shifted left by this many bits, with the sign below it.
constexpr std::uint32_t SignBits = 1;

// Bits of payload a class carries behind its prefix: none for width 0, the
// value's own 32 for the raw class (width 32 or more), else the width plus
// the sign bit.
constexpr std::uint32_t PayloadBits(std::uint32_t width)
{
    return width == 0 ? 0u : width >= 32 ? 32u : width + SignBits;
}

// Bits of one whole code of a class: its prefix and its payload.
constexpr std::uint32_t CodeBits(std::uint32_t code, std::uint32_t width)
{
    return code + PayloadBits(width);
}

// The payload of a difference in a non-raw class with this base, as the
// encoder writes it.
constexpr std::uint32_t MakePayload(std::uint32_t value, std::uint32_t base)
{
    return ((MagnitudeOf(value) - base) << SignBits) | (value >> 31);
}

// The difference a payload stands for in a non-raw class with this base, as
// the decoder reads it: the inverse of MakePayload.
constexpr std::uint32_t ValueFromPayload(std::uint32_t payload, std::uint32_t base)
{
    const std::uint32_t magnitude = (payload >> SignBits) + base;
    return (payload & 1u) ? 0u - magnitude : magnitude;
}

}  // namespace COMPRESS
}  // namespace QUOR
