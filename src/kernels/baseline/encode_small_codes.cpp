// Encoding kernel for differences of small magnitude (baseline x86-64, any
// CPU): two table look-ups and one 8-byte store a pair of values; raw codes
// are written whole. It stops kEncodeTailValues values before the end and
// leaves those to the careful path, VariableCoder's WriteValue.
//
// A new kernel gets a file of its own beside this one; registry.h tells where
// it is registered and how it is tested.
#include "kernels/registry.h"
#include "kernels/small_code_packer.h"

namespace QUOR {
namespace COMPRESS {

KernelStatus EncodeSmallCodes(EncodeArgs& a)
{
    // Pairs of values; whatever is left goes to the careful tail.
    const std::uint32_t count = SmallCodeCount(a);
    if (count == 0) return KernelStatus::HandOver;
    SmallCodePacker p(a);
    const std::uint32_t* const values = a.values + a.done;
    // A block of pairs at a time, the next piece's values fetched as far.
    constexpr std::uint32_t kBlock = 64;
    InputAhead ahead = a.ahead;
    std::uint32_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        ahead.Reach(values + i + kBlock);
        p.PutPairs(values, i, i + kBlock);
    }
    p.PutPairs(values, i, count);
    p.HandBack(a, count);
    a.ahead = ahead;
    return KernelStatus::HandOver;
}

}  // namespace COMPRESS
}  // namespace QUOR
