/*
 * Turns a list of payload widths and prefix codes into lookup arrays, then answers two questions
 * from them: which class a difference falls in, and which class a prefix length names. The
 * constructor checks its input before deriving the value ranges and the code index, since both
 * steps index arrays with that input. Afterwards nothing here changes the arrays, and the lookups
 * read them through raw pointers that must follow the vectors' storage.
 */
#include "code_table.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "block_format.h"

namespace QUOR {
namespace COMPRESS {

const std::uint32_t powersOfTwo[32] = {
    1u << 0,  1u << 1,  1u << 2,  1u << 3,  1u << 4,  1u << 5,  1u << 6,  1u << 7,
    1u << 8,  1u << 9,  1u << 10, 1u << 11, 1u << 12, 1u << 13, 1u << 14, 1u << 15,
    1u << 16, 1u << 17, 1u << 18, 1u << 19, 1u << 20, 1u << 21, 1u << 22, 1u << 23,
    1u << 24, 1u << 25, 1u << 26, 1u << 27, 1u << 28, 1u << 29, 1u << 30, 1u << 31,
};

namespace {
// The largest magnitude is 2^31, which lies below this limit, so the search in CodeForValue needs
// no bounds check.
constexpr std::uint32_t kRawLimit = 0xFFFFFFFFu;
}  // namespace

DetermineCodeAndBase::DetermineCodeAndBase(const std::vector<std::uint32_t>& widths,
                                           const std::vector<std::uint32_t>& codeList,
                                           std::uint32_t separate)
    : classCount(static_cast<std::uint32_t>(widths.size())),
      powersOfTwo(nullptr),
      bitWidths(widths),
      codes(codeList),
      bases(classCount, 0),
      limits(classCount, 0),
      codeIndex(classCount + 2, 0),
      separateZero(separate)
{
    PointAtArrays();
    // Must precede CheckLimits, which reads codes by an index that runs over the widths.
    if (widths.size() != codeList.size()) throw std::logic_error("representation equal managment!");
    powersOfTwo = QUOR::COMPRESS::powersOfTwo;
    CheckLimits();
    BuildRanges();
    BuildCodeIndex();
}

DetermineCodeAndBase::DetermineCodeAndBase(const DetermineCodeAndBase& other)
    : classCount(other.GetClassCount()),
      powersOfTwo(QUOR::COMPRESS::powersOfTwo),
      bitWidths(other.GetBitWidths()),
      codes(other.GetCodes()),
      bases(other.GetBases()),
      limits(other.GetLimits()),
      codeIndex(other.GetCodeIndex()),
      separateZero(other.GetSeparateZero())
{
    // The copied vectors own new storage; pointers taken from the other table would dangle once it
    // is destroyed.
    PointAtArrays();
}

DetermineCodeAndBase::~DetermineCodeAndBase() = default;

std::uint32_t DetermineCodeAndBase::HeaderSize() const { return 2 * classCount + 4; }

void DetermineCodeAndBase::PointAtArrays()
{
    bitWidthsData = bitWidths.data();
    codesData = codes.data();
    basesData = bases.data();
    limitsData = limits.data();
    codeIndexData = codeIndex.data();
}

// The lookups index powersOfTwo by width and codeIndex by code without checks,
// and the class count travels as 8 bits; refuse tables that would break that.
void DetermineCodeAndBase::CheckLimits() const
{
    if (classCount < 2 || classCount > 255) throw std::invalid_argument("code table needs 2 to 255 classes");
    for (std::uint32_t k = 0; k < classCount; ++k) {
        if (codes[k] == 0 || codes[k] > classCount + 1 || codes[k] == EndCodeLength)
            throw std::invalid_argument("code table code out of range");
        if (codes[k] > 255 || bitWidths[k] > 255) throw std::invalid_argument("code table field exceeds 8 bits");
        // The last width is exempt because BuildRanges never uses it as a shift, so the raw class
        // may have width 32.
        if (k + 1 < classCount && bitWidths[k] > 31) throw std::invalid_argument("code table width out of range");
    }
}

// Lays the classes end to end: each limit is exclusive and becomes the next base. With the
// built-in widths the limits run 1, 17, 49, 113, 241, 753, 1777, 3825.
void DetermineCodeAndBase::BuildRanges()
{
    const std::uint32_t n = classCount;
    std::uint8_t k = 0;
    bases[0] = 0;
    if (separateZero != 0) {
        limits[0] = 1;
        bases[1] = separateZero;
        k = 1;
    }
    while (k < n - 2) {
        limits[k] = bases[k] + powersOfTwo[bitWidths[k]];
        bases[k + 1] = limits[k];
        ++k;
    }
    // Done outside the loop because the raw class does not start at this limit: its base stays 0.
    limits[n - 2] = bases[n - 2] + powersOfTwo[bitWidths[n - 2]];
    bases[n - 1] = 0;
    limits[n - 1] = kRawLimit;
}

void DetermineCodeAndBase::BuildCodeIndex()
{
    // Codes that no class lists keep the initial 0; if two classes share a code, the later one
    // wins.
    for (std::uint32_t k = 0; k < classCount; ++k) codeIndex[codes[k]] = k;
}

// For a difference of -20 in the built-in table, magnitude 20 passes limits 1 and 17 and stops at
// 49: code 3, width 5, base 17.
std::uint32_t DetermineCodeAndBase::CodeForValue(std::uint32_t value, std::uint32_t& code,
                                                 std::uint32_t& width) const
{
    const std::uint32_t magnitude = MagnitudeOf(value);
    std::uint32_t k = 0;
    while (magnitude >= limitsData[k]) ++k;  // ends at the raw class at the latest
    code = codesData[k];
    width = bitWidthsData[k];
    return basesData[k];
}

std::uint32_t DetermineCodeAndBase::ClassOfCode(std::uint32_t code) const
{
    // The bound is the size of codeIndex. A result of 0 can mean class 0 or an unknown code, so
    // callers cannot tell them apart from it alone.
    return code < classCount + 2 ? codeIndexData[code] : 0;
}

std::uint32_t DetermineCodeAndBase::BaseForCode(std::uint32_t code, std::uint32_t& width) const
{
    const std::uint32_t k = ClassOfCode(code);
    width = bitWidthsData[k];
    return basesData[k];
}

DetermineCodeAndBase MakeDefaultCodeTable()
{
    return DetermineCodeAndBase(std::vector<std::uint32_t>(std::begin(DefaultBitWidths), std::end(DefaultBitWidths)),
                                std::vector<std::uint32_t>(std::begin(DefaultCodes), std::end(DefaultCodes)),
                                DefaultSeparateZero);
}

bool IsDefaultCodeTable(const DetermineCodeAndBase& table)
{
    const auto& widths = table.GetBitWidths();
    const auto& codes = table.GetCodes();
    // Bases, limits and the code index follow from these three inputs, so they need no comparison.
    // The four-iterator form of std::equal also compares lengths, so a table with another class
    // count yields false.
    return table.GetSeparateZero() == DefaultSeparateZero &&
           std::equal(widths.begin(), widths.end(), std::begin(DefaultBitWidths), std::end(DefaultBitWidths)) &&
           std::equal(codes.begin(), codes.end(), std::begin(DefaultCodes), std::end(DefaultCodes));
}

}  // namespace COMPRESS
}  // namespace QUOR
