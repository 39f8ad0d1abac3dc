// The read-only table the encoding kernel looks codes up in, built once per
// code table (coders of the built-in table share one), together with the
// kernel chosen for this CPU.
//
// In kernels/. The encoder (codec/variable_coder.cpp) holds one; the encoding
// kernels read it through EncodeArgs (small_code_packer.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "format/code_table.h"
#include "coding_kernel.h"

namespace QUOR {
namespace COMPRESS {

// The tiny-code table covers the differences from -kTinyOffset to
// kTinyCodes - 1 - kTinyOffset, indexed by the difference plus kTinyOffset
// (and one below, where its code is short too: the whole of -16 to 16);
// the wide kernels take its codes in vector registers when none is longer
// than kLongestTinyCode bits (eight of them then fill at most 56 bits).
constexpr std::uint32_t kTinyCodes = 32;
constexpr std::uint32_t kTinyOffset = 15;
constexpr std::uint32_t kLongestTinyCode = 7;
// Codes the vector lanes work out from the classes have at most this many
// bits, so that four fill at most 56.
constexpr std::uint32_t kLongestQuarterCode = 14;
// Stretches without a raw code merge the lanes' codes by fours where none
// is longer than this: a pair then fills at most 56 bits and a four at most
// 112, which a 16-byte store holds after up to 7 bits pending.
constexpr std::uint32_t kLongestFourCode = 28;
// Chunks of a steady group that may overlap one 64-bit output word.
constexpr std::uint32_t kSteadyCandidates = 4;

struct EncodeTables {
    explicit EncodeTables(const DetermineCodeAndBase& table);

    // The codes of the differences whose magnitude is below limit, indexed
    // by the difference plus limit - 1: the code left-aligned in 64 bits, and
    // its length. Every magnitude from limit on is in the raw class, whose
    // prefix is rawPrefix bits long (0 when the table is not of that shape,
    // and the kernel then codes nothing); where it is not 0, one entry more,
    // at 2 * limit - 1, holds that prefix left-aligned and the length of a
    // whole raw code, prefix and 32 bits.
    std::vector<std::uint64_t> codes;
    std::vector<std::uint8_t> lengths;
    std::uint32_t limit = 0;
    std::uint32_t rawPrefix = 0;
    // The codes of the tiny differences from -kTinyOffset - 1 (-16 with the
    // built-in table, whose 7-bit codes are those of the magnitudes 1 to 16,
    // either sign), each right-aligned above 8 bits of length; whether the
    // kTinyCodes of them from -kTinyOffset on are all there and short
    // enough, and whether the first is too. The wide kernels' tiny groups
    // take 32 of them by permutes (from the first where it is short) and a
    // 33rd by a blend.
    std::uint32_t tinyCodes[kTinyCodes + 1] = {};
    bool tiny = false;
    bool tinyFromBelow = false;
    // Whether the difference 0 is coded as the one bit 1, so that a run of
    // 64 of them is eight bytes of ones.
    bool zeroIsOneBit = false;
    // The classes whose codes have at most kLongestQuarterCode bits, for
    // kernels that work out codes in vector lanes: every magnitude below
    // quarterLimit is in one of them (0 where there is none, or the table is
    // not of that shape). A difference of magnitude m below it falls in the
    // class k counted by the boundaries classLimits[j] <= m (j below
    // quarterClasses - 1); its code is the bits (1 << classPayloadBits[k]) |
    // MakePayload(value, classBases[k]), classCodeBits[k] long. Lanes past
    // the last of these classes are never indexed.
    std::uint32_t quarterLimit = 0;
    std::uint32_t quarterClasses = 0;
    std::uint32_t classLimits[16] = {};
    std::uint32_t classBases[16] = {};
    std::uint32_t classPayloadBits[16] = {};
    std::uint32_t classCodeBits[16] = {};
    // Steady groups: sixteen differences of one class, whose codes (of one
    // length L) fill exactly 2L bytes, so that a group's bits can be laid
    // out in vector registers and stored whole, and the next group starts at
    // the same bit of its first byte. A group's codes are merged into chunks
    // of chunkBits bits (fours of codes up to 16 bits, pairs up to 32, raw
    // codes alone), left-aligned in 64-bit lanes: lanes 0 to 7 hold chunks
    // 0 to 7, a second register chunks 8 to 15. Output word w (the stream's
    // 64 bits from the group's first byte on, the first `carry` of them the
    // bits pending before the group) is the or of the chunks
    // chunk[c][w] for c below kSteadyCandidates, each shifted right by
    // offset[c][w] + carry, or left by its negation: an offset of 64 or more
    // names no chunk. A class the groups do not take has length 0 and no
    // magnitudes.
    struct SteadyClass {
        std::uint32_t length = 0;
        std::uint32_t low = 0xFFFFFFFFu, high = 0;  // its magnitudes, both included; none by default
        std::uint32_t base = 0;           // as the code table's
        std::uint32_t prefixBit = 0;      // the prefix's one bit above the payload (not raw)
        bool raw = false;                 // the value's 32 bits under the prefix's one bit
        std::uint32_t chunkBits = 0;
        std::uint32_t words = 0;          // at most 16: the group's bits and a carry of up to 7
        std::uint64_t chunk[kSteadyCandidates][16] = {};
        std::uint64_t offset[kSteadyCandidates][16] = {};
    };
    // The class of a magnitude m is the count of lanes with classFloors[j] <=
    // m; lanes past the raw class's floor hold 0xFFFFFFFF.
    std::uint32_t classFloors[16] = {};
    SteadyClass steady[16];
    bool steadyGroups = false;
    // Every class's code worked out in vector lanes, for stretches with raw
    // codes: where laneCodes is set, a difference whose magnitude m is below
    // limit falls in the class k counted by the boundaries classFloors[j] <=
    // m (j below laneFloors) and has the code ((m - laneBase[k]) << SignBits
    // | its sign bit) | lanePrefixBit[k], laneLength[k] bits long (as in the
    // table above, which the constructor checks entry by entry); a raw one
    // counts to the raw class, whose laneLength is its whole code.
    std::uint32_t laneBase[16] = {};
    std::uint32_t lanePrefixBit[16] = {};
    std::uint32_t laneLength[16] = {};
    std::uint32_t laneFloors = 0;
    bool laneCodes = false;
    // Whether, besides, every code but the raw ones has at most
    // kLongestFourCode bits.
    bool laneFours = false;
    // The same class in two steps, where laneByBits is set: a magnitude's
    // bit length b (0 for 0, 15 for every length from 15 on) names the
    // lowest class holding magnitudes of that length, laneClassByBits[b],
    // and the class above it where the magnitude reaches laneFloorAbove[b]
    // (0xFFFFFFFF where no class is above). Set where no bit length spans
    // more than two classes, which the constructor checks.
    std::uint32_t laneClassByBits[16] = {};
    std::uint32_t laneFloorAbove[16] = {};
    bool laneByBits = false;
    // The kernel chosen for this CPU.
    EncodeKernel encode;

    // The table for a code table: coders of the built-in one share one built
    // on first use, that is when the first handle is made.
    static std::shared_ptr<const EncodeTables> For(const DetermineCodeAndBase& table);

private:
    void BuildSteadyClasses(const DetermineCodeAndBase& table);
    void BuildLaneCodes(const DetermineCodeAndBase& table);
};

}  // namespace COMPRESS
}  // namespace QUOR
