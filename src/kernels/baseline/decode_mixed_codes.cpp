// Decoding kernel for stretches of mixed, mostly longer codes (baseline
// x86-64, any CPU): two codes a refill of the window (mixed_code_loop.h).
//
// A new kernel gets a file of its own beside this one; registry.h tells where
// it is registered and how it is tested.
#include "kernels/registry.h"
#include "kernels/mixed_code_loop.h"

namespace QUOR {
namespace COMPRESS {

KernelStatus DecodeMixedCodes(DecodeArgs& args)
{
    return args.runningSum ? RunMixedCodeLoop<true, 2>(args) : RunMixedCodeLoop<false, 2>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
