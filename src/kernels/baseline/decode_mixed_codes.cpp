// Decoding kernel for stretches of mixed, mostly longer codes (baseline
// x86-64, any CPU): two codes a refill of the window (mixed_code_loop.h's
// pass), two walks through the stream side by side (two_walks.h).
//
// A new kernel gets a file of its own beside this one; registry.h tells where
// it is registered and how it is tested.
#include "kernels/registry.h"
#include "kernels/mixed_code_loop.h"

namespace QUOR {
namespace COMPRESS {

KernelStatus DecodeMixedCodes(DecodeArgs& args)
{
    return args.runningSum ? RunTwoWalks<true, MixedCodes<2>>(args) : RunTwoWalks<false, MixedCodes<2>>(args);
}

// The same, one walk: where two side by side cost more than they save.
KernelStatus DecodeMixedCodesOneWalk(DecodeArgs& args)
{
    return args.runningSum ? RunTwoWalks<true, MixedCodes<2>, 1>(args) : RunTwoWalks<false, MixedCodes<2>, 1>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
