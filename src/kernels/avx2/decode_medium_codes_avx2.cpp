// Decoding kernel for varied codes, four a refill of the window, built for
// AVX2 processors: mixed_code_loop.h's loop, whose shifts by a register
// each take one instruction with BMI2, which every AVX2 processor has.
#include "kernels/mixed_code_loop.h"
#include "kernels/registry.h"

namespace QUOR {
namespace COMPRESS {

KernelStatus DecodeMediumCodesAvx2(DecodeArgs& args)
{
    return args.runningSum ? RunMixedCodeLoop<true, 4>(args) : RunMixedCodeLoop<false, 4>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
