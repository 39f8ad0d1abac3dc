// The careful decoding kernel: one code, or the end code, or a fault, with
// every bound checked and a bit at a time, exactly as the bit-at-a-time
// reference (VariableDecoder::DecodeBitwise) reads it. The decoder runs it
// wherever a fast kernel stops; forced alone, it decodes whole streams.
//
// A new kernel gets a file of its own beside this one; registry.h tells where
// it is registered and how it is tested.
#include "format/bit_access.h"
#include "format/block_format.h"
#include "kernels/decode_tables.h"
#include "kernels/registry.h"

namespace QUOR {
namespace COMPRESS {

namespace {

KernelStatus Fault(DecodeArgs& a, StreamFault fault, std::uint64_t bit)
{
    a.fault = fault;
    a.faultBit = bit;
    return KernelStatus::Fault;
}

}  // namespace

KernelStatus DecodeCarefully(DecodeArgs& a)
{
    const DetermineCodeAndBase& table = a.tables->codeTable;
    const std::uint64_t endBits = a.streamBytes * 8;
    std::uint64_t pos = a.bitPosition;
    const std::uint64_t codeStart = pos;
    // The prefix: up to EndCodeLength + 1 bits, the first one bit included.
    std::uint32_t prefix = 1;
    for (;;) {
        if (pos >= endBits) return Fault(a, StreamFault::Truncated, endBits);
        if (BitsAt(a.stream, pos++, 1) != 0) break;
        if (prefix == EndCodeLength) {
            prefix = EndCodeLength + 1;
            break;
        }
        ++prefix;
    }
    if (prefix == EndCodeLength) {
        a.bitPosition = pos;
        return KernelStatus::Done;
    }
    if (prefix >= table.GetCodeIndex().size()) return Fault(a, StreamFault::UnknownPrefix, codeStart);
    std::uint32_t width = 0;
    const std::uint32_t base = table.BaseForCode(prefix, width);
    std::uint32_t value = 0;
    const std::uint32_t n = PayloadBits(width);
    if (n > 0) {
        if (pos + n > endBits) return Fault(a, StreamFault::Truncated, endBits);
        const std::uint32_t payload = BitsAt(a.stream, pos, n);
        pos += n;
        value = width >= 32 ? payload : ValueFromPayload(payload, base);
    }
    if (a.written == a.capacity) return Fault(a, StreamFault::TooManyValues, codeStart);
    if (a.runningSum) value = a.sum += value;
    a.output[a.written++] = value;
    a.bitPosition = pos;
    return KernelStatus::HandOver;
}

}  // namespace COMPRESS
}  // namespace QUOR
