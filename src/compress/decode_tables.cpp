#include "decode_tables.h"

#include "bit_access.h"
#include "block_format.h"
#include "kernels.h"

namespace QUOR {
namespace COMPRESS {

using namespace NextCode;

std::shared_ptr<const DecodeTables> DecodeTables::For(const DetermineCodeAndBase& table, std::uint32_t signBits)
{
    if (IsDefaultCodeTable(table) && signBits == 1) {
        static const std::shared_ptr<const DecodeTables> shared = std::make_shared<const DecodeTables>(table, 1);
        return shared;
    }
    return std::make_shared<const DecodeTables>(table, signBits);
}

DecodeTables::DecodeTables(const DetermineCodeAndBase& table, std::uint32_t sign)
    : codeTable(table),
      signBits(sign),
      shortCodes(KernelsForThisCpu().shortCodes),
      mediumCodes(KernelsForThisCpu().mediumCodes),
      mixedCodes(KernelsForThisCpu().mixedCodes)
{
    const std::vector<std::uint32_t>& index = codeTable.GetCodeIndex();
    const std::vector<std::uint32_t>& widths = codeTable.GetBitWidths();
    const std::vector<std::uint32_t>& bases = codeTable.GetBases();

    payloadClasses.assign(widths.size(), PayloadClass{0, 0, false});
    for (std::size_t k = 0; k < widths.size(); ++k) {
        const std::uint32_t payloadBits = PayloadBits(widths[k], signBits);
        payloadClasses[k] = PayloadClass{(std::uint64_t(1) << payloadBits) - 1, bases[k], widths[k] >= 32};
    }

    // The payload's sign is its lowest bit (signBits is 1).
    prefixSteps.assign(std::size_t(1) << kPrefixPeekBits, PrefixStep{0, 0, 0, 0, kHandOverLength, {0, 0}});
    for (std::uint32_t bits = 1; bits < prefixSteps.size(); ++bits) {
        const std::uint32_t prefix = LeadingZeros32(bits << (32 - kPrefixPeekBits)) + 1;
        if (prefix == EndCodeLength || prefix >= index.size()) continue;
        const std::uint32_t k = index[prefix];
        const PayloadClass& c = payloadClasses[k];
        const std::uint32_t payloadBits = PayloadBits(widths[k], signBits);
        const std::uint32_t length = prefix + payloadBits;
        if (length > kWindowBits - kPrefixPeekBits) continue;
        PrefixStep& step = prefixSteps[bits];
        step.length = static_cast<std::uint8_t>(length);
        step.rotate = step.length;
        if (c.raw) {
            step.mask = 0xFFFFFFFFu;
        } else if (payloadBits != 0) {
            step.rotate = static_cast<std::uint8_t>(length - 1);
            step.mask = static_cast<std::uint32_t>(c.mask >> 1);
            step.base = c.base;
            step.negateMask = 0xFFFFFFFFu;
        }
    }
    // A window whose highest one bit is top starts with the prefix 64 - top,
    // which shows in the peek bits 1 << (top - 55) when top is 55 or more.
    for (std::uint32_t top = 0; top < 64; ++top) {
        // A step rotates its code's bits before the payload (and the sign
        // bit) to the bottom; here the window shifts them there instead, and
        // the sign bit is tested where it lies.
        const PrefixStep& step = prefixSteps[top >= 55 ? std::size_t(1) << (top - 55) : 0];
        const bool hasPayload = step.length != kHandOverLength && step.mask != 0;
        topBitSteps.payloadShift[top] = static_cast<std::uint8_t>(hasPayload ? 64 - step.rotate : 0);
        topBitSteps.length[top] = step.length;
        topBitSteps.mask[top] = step.mask;
        topBitSteps.base[top] = step.base;
        topBitSteps.signTest[top] = step.negateMask != 0 ? std::uint64_t(1) << (64 - step.length) : 0;
    }
    packedLengths = 0;
    for (std::uint32_t prefix = 1; prefix <= 8; ++prefix)
        packedLengths |= std::uint64_t(topBitSteps.length[64 - prefix]) << (8 * (8 - prefix));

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
        const std::uint32_t payloadBits = PayloadBits(widths[code.k], signBits);
        code.length = prefix + payloadBits;
        code.known = code.length <= kLongestComputedCode;
        if (!c.raw && code.length <= available) {
            code.whole = true;
            const std::uint32_t payload = (bits >> (available - code.length)) & static_cast<std::uint32_t>(c.mask);
            code.value = payloadBits == 0 ? 0 : ValueFromPayload(payload, c.base, signBits);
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
    // table has them): the kernel takes all of them at once.
    const Code zero = codeAt(1, 1);
    if (zero.known && zero.whole && zero.length == 1 && zero.value == 0)
        nextCodes[nextCodes.size() - 1] = kComputed | kRun | kPeekBits;
}

}  // namespace COMPRESS
}  // namespace QUOR
