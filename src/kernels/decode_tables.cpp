#include "decode_tables.h"

#include <algorithm>

#include "format/bit_access.h"
#include "format/block_format.h"
#include "registry.h"

namespace QUOR {
namespace COMPRESS {

using namespace NextCode;

// The mixed-code kernels' steps below take the sign as a code's last bit
// and the rest of its payload as the offset.
static_assert(SignBits == 1, "the top-bit steps hold one sign bit");

std::shared_ptr<const DecodeTables> DecodeTables::For(const DetermineCodeAndBase& table)
{
    if (IsDefaultCodeTable(table)) {
        static const std::shared_ptr<const DecodeTables> shared = std::make_shared<const DecodeTables>(table);
        return shared;
    }
    return std::make_shared<const DecodeTables>(table);
}

DecodeTables::DecodeTables(const DetermineCodeAndBase& table)
    : codeTable(table),
      kernels(KernelsForThisCpu())
{
    const std::vector<std::uint32_t>& index = codeTable.GetCodeIndex();
    const std::vector<std::uint32_t>& widths = codeTable.GetBitWidths();
    const std::vector<std::uint32_t>& bases = codeTable.GetBases();

    classBits.clear();
    classLimits.clear();
    for (std::size_t k = 0; k < widths.size(); ++k) {
        const std::uint32_t bits = CodeBits(codeTable.GetCodes()[k], widths[k]);
        classBits.push_back(static_cast<std::uint8_t>(bits < 255 ? bits : 255));
        if (k + 1 < widths.size()) classLimits.push_back(codeTable.GetLimits()[k]);
    }

    payloadClasses.assign(widths.size(), PayloadClass{0, 0, false});
    for (std::size_t k = 0; k < widths.size(); ++k) {
        const std::uint32_t payloadBits = PayloadBits(widths[k]);
        payloadClasses[k] = PayloadClass{(std::uint64_t(1) << payloadBits) - 1, bases[k], widths[k] >= 32};
    }

    // A window whose highest one bit is top starts with the prefix 64 - top.
    // A step shifts the payload without its sign bit (SignBits is 1) down
    // from the window, and tests the sign bit, the code's last, where it
    // lies; a raw code's payload is the value's 32 bits, unsigned.
    for (std::uint32_t top = 0; top < 64; ++top) {
        topBitSteps.payloadShift[top] = 0;
        topBitSteps.length[top] = kHandOverLength;
        topBitSteps.mask[top] = 0;
        topBitSteps.base[top] = 0;
        topBitSteps.signTest[top] = 0;
        const std::uint32_t prefix = 64 - top;
        if (prefix > kPrefixPeekBits || prefix == EndCodeLength || prefix >= index.size()) continue;
        const std::uint32_t k = index[prefix];
        const PayloadClass& c = payloadClasses[k];
        const std::uint32_t payloadBits = PayloadBits(widths[k]);
        const std::uint32_t length = prefix + payloadBits;
        if (length > kWindowBits - kPrefixPeekBits) continue;
        topBitSteps.length[top] = static_cast<std::uint8_t>(length);
        if (c.raw) {
            topBitSteps.payloadShift[top] = static_cast<std::uint8_t>(64 - length);
            topBitSteps.mask[top] = 0xFFFFFFFFu;
        } else if (payloadBits != 0) {
            topBitSteps.payloadShift[top] = static_cast<std::uint8_t>(65 - length);
            topBitSteps.mask[top] = static_cast<std::uint32_t>(c.mask >> 1);
            topBitSteps.base[top] = c.base;
            topBitSteps.signTest[top] = std::uint64_t(1) << (64 - length);
        }
    }
    packedLengths = 0;
    for (std::uint32_t prefix = 1; prefix <= 8; ++prefix)
        packedLengths |= std::uint64_t(topBitSteps.length[64 - prefix]) << (8 * (8 - prefix));
    packedLongLengths = 0;
    for (std::uint32_t top = 64 - kPrefixPeekBits; top < 64; ++top)
        packedLongLengths |= std::uint64_t(std::min<std::uint32_t>(topBitSteps.length[top], 127)) << ((7 * top) % 64);

    // The code at the top of a kPeekBits-bit pattern: its class and length,
    // and whether it lies wholly inside the pattern with a value of its own.
    struct Code {
        bool known = false;  // a prefix the short-code kernel decodes, inside the pattern
        bool whole = false;  // the whole code is inside the pattern, not raw
        std::uint32_t k = 0, length = 0, value = 0;
    };
    auto codeAt = [&](std::uint32_t bits, std::uint32_t available) {
        Code code;
        if (available == 0) return code;
        const std::uint32_t prefix = LeadingZeros32(bits << (32 - available)) + 1;
        if (prefix > available || prefix == EndCodeLength || prefix >= index.size()) return code;
        code.k = index[prefix];
        const PayloadClass& c = payloadClasses[code.k];
        const std::uint32_t payloadBits = PayloadBits(widths[code.k]);
        code.length = prefix + payloadBits;
        code.known = code.length <= kLongestComputedCode;
        if (!c.raw && code.length <= available) {
            code.whole = true;
            const std::uint32_t payload = (bits >> (available - code.length)) & static_cast<std::uint32_t>(c.mask);
            code.value = payloadBits == 0 ? 0 : ValueFromPayload(payload, c.base);
        }
        return code;
    };

    nextCodes.assign(std::size_t(1) << kPeekBits, kCareful);
    for (std::uint32_t bits = 0; bits < nextCodes.size(); ++bits) {
        const Code first = codeAt(bits, kPeekBits);
        if (!first.known) continue;
        if (!first.whole) {
            nextCodes[bits] = (std::uint64_t(first.k) << kClassShift) | kComputed |
                              (std::uint64_t(first.length) << kFirstLengthShift) | first.length;
            continue;
        }
        std::uint64_t entry = (std::uint64_t(first.value) << kValueShift) |
                              (std::uint64_t(first.length) << kFirstLengthShift) | first.length;
        // A second code whose prefix shows in the pattern and that is short
        // itself: the step takes both, its value comes from its own entry.
        const std::uint32_t rest = kPeekBits - first.length;
        const Code second = codeAt(bits & ((1u << rest) - 1), rest);
        if (second.known && !payloadClasses[second.k].raw && second.length <= kPeekBits)
            entry = (entry & ~kStepBitsMask) | kPair | (first.length + second.length);
        nextCodes[bits] = entry;
    }
    // A pattern of nothing but codes of the value 0 (1-bit codes, when the
    // table has them): the kernel takes all of them at once, and every one
    // bit after them in the window too.
    const Code zero = codeAt(1, 1);
    if (zero.known && zero.whole && zero.length == 1 && zero.value == 0)
        nextCodes[nextCodes.size() - 1] = kComputed | kRun | kPeekBits;
}

}  // namespace COMPRESS
}  // namespace QUOR
