#include "encode_tables.h"

#include "registry.h"

namespace QUOR {
namespace COMPRESS {

namespace {

// The table covers magnitudes below this, when their codes are at most
// kLongestSmallCode bits long.
constexpr std::uint32_t kSmallTableLimit = 4096;
constexpr std::uint32_t kLongestSmallCode = 24;

}  // namespace

void EncodeTables::BuildSteadyClasses(const DetermineCodeAndBase& codeTable)
{
    const std::vector<std::uint32_t>& limits = codeTable.GetLimits();
    const std::vector<std::uint32_t>& widths = codeTable.GetBitWidths();
    const std::vector<std::uint32_t>& classCodes = codeTable.GetCodes();
    const std::vector<std::uint32_t>& bases = codeTable.GetBases();
    const std::size_t last = widths.size() - 1;
    // The raw class last, after classes whose magnitudes rise.
    if (rawPrefix == 0 || widths.size() > 16) return;
    for (std::size_t k = 0; k < 16; ++k) classFloors[k] = k < last ? limits[k] : 0xFFFFFFFFu;
    for (std::size_t k = 1; k < last; ++k)
        if (limits[k] <= limits[k - 1]) return;

    for (std::size_t k = 0; k <= last; ++k) {
        SteadyClass s;
        s.raw = k == last;
        s.low = k == 0 ? 0 : limits[k - 1];
        if (s.raw) {
            s.length = rawPrefix + 32;
            s.high = 0xFFFFFFFFu;
        } else {
            // Every magnitude's offset from the base fits the payload.
            const std::uint32_t width = widths[k];
            s.length = CodeBits(classCodes[k], width);
            s.high = limits[k] - 1;
            s.base = bases[k];
            if (width >= 32 || s.length > 32 || s.low < s.base || ((s.high - s.base) >> width) != 0) continue;
            s.prefixBit = 1u << PayloadBits(width);
        }
        const std::uint32_t l = s.length;
        s.chunkBits = l <= 16 ? 4 * l : l <= 32 ? 2 * l : l;
        s.words = (16 * l + 7 + 63) / 64;
        const std::uint32_t w = s.chunkBits;
        const std::uint32_t chunks = 16 * l / w;
        // Chunks of fewer bits could overlap a word more than the candidates
        // cover.
        if (w < 24 || w > 64 || s.words > 16) continue;
        bool covered = true;
        for (std::uint32_t word = 0; word < 16; ++word) {
            // The first chunk that may reach into the word, whatever the carry.
            std::uint32_t first = 0;
            while ((first + 1) * w + 7 <= 64 * word) ++first;
            if (word < s.words && (first + kSteadyCandidates) * w < 64 * word + 64) covered = false;
            for (std::uint32_t c = 0; c < kSteadyCandidates; ++c) {
                const std::uint32_t j = first + c;
                const bool real = word < s.words && j < chunks;
                s.chunk[c][word] = real ? j : 0;
                s.offset[c][word] = real ? std::uint64_t(std::int64_t(j) * w - std::int64_t(64) * word) : 64;
            }
        }
        if (!covered) continue;
        steady[k] = s;
        steadyGroups = true;
    }
}

void EncodeTables::BuildLaneCodes(const DetermineCodeAndBase& codeTable)
{
    const std::vector<std::uint32_t>& widths = codeTable.GetBitWidths();
    const std::vector<std::uint32_t>& classCodes = codeTable.GetCodes();
    const std::vector<std::uint32_t>& bases = codeTable.GetBases();
    const std::size_t last = widths.size() - 1;
    // The table covers every class but the raw one, last, whose floor
    // (classFloors, set with the steady classes) is the table's limit.
    if (rawPrefix == 0 || last == 0 || widths.size() > 16 || classFloors[last - 1] != limit) return;
    for (std::size_t k = 0; k < last; ++k) {
        if (widths[k] >= 31 || classFloors[k] > limit) return;
        laneBase[k] = bases[k];
        lanePrefixBit[k] = 1u << PayloadBits(widths[k]);
        laneLength[k] = CodeBits(classCodes[k], widths[k]);
    }
    laneLength[last] = rawPrefix + 32;
    laneFloors = static_cast<std::uint32_t>(last);
    // A magnitude's class, as the lanes count it against the floors.
    auto classOf = [&](std::uint32_t m) {
        std::uint32_t k = 0;
        for (std::size_t j = 0; j < last; ++j) k += classFloors[j] <= m;
        return k;
    };
    // The lanes' way must give every code of the table.
    for (std::uint32_t i = 0; i < codes.size() - 1; ++i) {
        const std::uint32_t value = i - (limit - 1);
        const std::uint32_t m = MagnitudeOf(value);
        const std::uint32_t k = classOf(m);
        if (k == last) return;
        const std::uint32_t bits = ((m - laneBase[k]) << SignBits | value >> 31) | lanePrefixBit[k];
        if (lengths[i] != laneLength[k] || codes[i] != std::uint64_t(bits) << (64 - laneLength[k])) return;
    }
    laneCodes = true;
    laneFours = true;
    for (std::size_t k = 0; k < last; ++k) laneFours = laneFours && laneLength[k] <= kLongestFourCode;

    // Classes by bit length: lengths 0 to 14 each, and 15 for the rest.
    for (std::uint32_t b = 0; b < 16; ++b) {
        const std::uint32_t lowest = b == 0 ? 0 : 1u << (b - 1);
        const std::uint32_t highest = b == 0 ? 0 : b == 15 ? 0xFFFFFFFFu : (1u << b) - 1;
        const std::uint32_t k = classOf(lowest);
        if (classOf(highest) > k + 1) return;
        laneClassByBits[b] = k;
        laneFloorAbove[b] = k < last ? classFloors[k] : 0xFFFFFFFFu;
    }
    laneByBits = true;
}

std::shared_ptr<const EncodeTables> EncodeTables::For(const DetermineCodeAndBase& table)
{
    if (IsDefaultCodeTable(table)) {
        static const std::shared_ptr<const EncodeTables> shared = std::make_shared<const EncodeTables>(table);
        return shared;
    }
    return std::make_shared<const EncodeTables>(table);
}

EncodeTables::EncodeTables(const DetermineCodeAndBase& codeTable)
    : encode(KernelsForThisCpu().encode)
{
    const std::vector<std::uint32_t>& limits = codeTable.GetLimits();
    const std::vector<std::uint32_t>& widths = codeTable.GetBitWidths();
    const std::vector<std::uint32_t>& classCodes = codeTable.GetCodes();
    const std::size_t last = widths.size() - 1;

    // The table reaches up to the first magnitude whose code is too long for
    // it, or that is raw.
    limit = 0;
    for (std::size_t k = 0; k < last; ++k) {
        if (CodeBits(classCodes[k], widths[k]) > kLongestSmallCode || limits[k] > kSmallTableLimit) break;
        limit = limits[k];
    }
    rawPrefix = (limit == limits[last - 1] && widths[last] >= 32 && classCodes[last] + 32 <= 48) ? classCodes[last] : 0;

    codes.assign(limit == 0 ? 0 : 2 * limit - 1, 0);
    lengths.assign(codes.size(), 0);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::uint32_t value = static_cast<std::uint32_t>(i) - (limit - 1);
        std::uint32_t code = 0, width = 0;
        const std::uint32_t base = codeTable.CodeForValue(value, code, width);
        // The prefix's one bit, then the payload with the sign at its end.
        const std::uint32_t payloadBits = PayloadBits(width);
        const std::uint32_t bits = (1u << payloadBits) | (payloadBits ? MakePayload(value, base) : 0u);
        const std::uint32_t length = code + payloadBits;
        codes[i] = std::uint64_t(bits) << (64 - length);
        lengths[i] = static_cast<std::uint8_t>(length);
    }

    // One entry past them: the raw class's prefix, left-aligned, and the
    // length of its whole code.
    if (rawPrefix != 0) {
        codes.push_back(std::uint64_t(1) << (64 - rawPrefix));
        lengths.push_back(static_cast<std::uint8_t>(rawPrefix + 32));
    }

    // The classes from the first on whose codes are short enough, where zero
    // is in a class of its own or the first class starts at 0 (so that every
    // payload fits its width) and the small-code table covers them.
    if (codeTable.GetSeparateZero() <= 1) {
        for (std::uint32_t k = 0; k < last && k < 16; ++k) {
            if (CodeBits(classCodes[k], widths[k]) > kLongestQuarterCode || limits[k] > limit) break;
            classLimits[k] = limits[k];
            classBases[k] = codeTable.GetBases()[k];
            classPayloadBits[k] = PayloadBits(widths[k]);
            classCodeBits[k] = CodeBits(classCodes[k], widths[k]);
            quarterLimit = limits[k];
            quarterClasses = k + 1;
        }
    }

    BuildSteadyClasses(codeTable);
    BuildLaneCodes(codeTable);

    zeroIsOneBit = limit > 0 && lengths[limit - 1] == 1 && codes[limit - 1] == std::uint64_t(1) << 63;

    // From -kTinyOffset - 1 on; that first entry counts only for
    // tinyFromBelow (tiny needs a limit above kTinyCodes - kTinyOffset, so
    // the entry is one of the table's).
    auto tinyEntry = [&](std::uint32_t j) {
        const std::uint32_t at = j - (kTinyOffset + 1) + (limit - 1);
        tinyCodes[j] = static_cast<std::uint32_t>(codes[at] >> (64 - lengths[at])) << 8 | lengths[at];
        return lengths[at] <= kLongestTinyCode;
    };
    tiny = limit > kTinyCodes - kTinyOffset;
    for (std::uint32_t j = 1; tiny && j <= kTinyCodes; ++j) tiny = tinyEntry(j);
    tinyFromBelow = tiny && tinyEntry(0);
}

}  // namespace COMPRESS
}  // namespace QUOR
