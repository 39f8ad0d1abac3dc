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
// kTinyCodes - 1 - kTinyOffset, indexed by the difference plus kTinyOffset;
// the wide kernels take its codes in vector registers when none is longer
// than kLongestTinyCode bits (eight of them then fill at most 56 bits).
constexpr std::uint32_t kTinyCodes = 32;
constexpr std::uint32_t kTinyOffset = 15;
constexpr std::uint32_t kLongestTinyCode = 7;
// Codes the vector lanes work out from the classes have at most this many
// bits, so that four fill at most 56.
constexpr std::uint32_t kLongestQuarterCode = 14;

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
    // The codes of the tiny differences, each right-aligned above 8 bits
    // of length, and whether they are all there and short enough.
    std::uint32_t tinyCodes[kTinyCodes] = {};
    bool tiny = false;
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
    // The kernel chosen for this CPU.
    EncodeKernel encode;

    // The table for a code table: coders of the built-in one share one built
    // on first use, that is when the first handle is made.
    static std::shared_ptr<const EncodeTables> For(const DetermineCodeAndBase& table);
};

}  // namespace COMPRESS
}  // namespace QUOR
