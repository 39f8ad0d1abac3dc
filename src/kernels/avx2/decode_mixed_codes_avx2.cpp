// Decoding kernel for varied codes, two a refill of the window and two walks
// side by side, built for AVX2 processors: the baseline kernel's loop
// (mixed_code_loop.h's pass, two_walks.h), whose shifts by a register each
// take one instruction with BMI2, which every AVX2 processor has.
#include "kernels/mixed_code_loop.h"
#include "kernels/registry.h"

namespace QUOR {
namespace COMPRESS {

KernelStatus DecodeMixedCodesAvx2(DecodeArgs& args)
{
    return args.runningSum ? RunTwoWalks<true, MixedCodes<2>>(args) : RunTwoWalks<false, MixedCodes<2>>(args);
}

// The same, one walk: where two side by side cost more than they save.
KernelStatus DecodeMixedCodesAvx2OneWalk(DecodeArgs& args)
{
    return args.runningSum ? RunTwoWalks<true, MixedCodes<2>, 1>(args) : RunTwoWalks<false, MixedCodes<2>, 1>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
