// Decoding kernel for stretches that mix raw codes with shorter ones
// (baseline, any CPU): two codes a refill of the window (mixed_code_loop.h),
// each code's length found by the index of the window's highest one bit in
// a table, with no branch on the prefix's length.
//
// A new kernel gets a file of its own beside this one; registry.h tells where
// it is registered and how it is tested.
#include "kernels/registry.h"
#include "kernels/mixed_code_loop.h"

namespace QUOR {
namespace COMPRESS {

KernelStatus DecodeLongCodes(DecodeArgs& args)
{
    return args.runningSum ? RunMixedCodeLoop<true, 2, true>(args) : RunMixedCodeLoop<false, 2, true>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
