// Decoding kernel for stretches of varied codes of middling length, 7 to 13
// bits for the most part (baseline x86-64, any CPU): four codes a refill of
// the window (mixed_code_loop.h's pass), where the mixed-code kernel takes
// two, and two walks through the stream side by side (two_walks.h).
//
// A new kernel gets a file of its own beside this one; registry.h tells where
// it is registered and how it is tested.
#include "kernels/registry.h"
#include "kernels/mixed_code_loop.h"

namespace QUOR {
namespace COMPRESS {

KernelStatus DecodeMediumCodes(DecodeArgs& args)
{
    return args.runningSum ? RunTwoWalks<true, MixedCodes<4>>(args) : RunTwoWalks<false, MixedCodes<4>>(args);
}

// The same, one walk: where two side by side cost more than they save.
KernelStatus DecodeMediumCodesOneWalk(DecodeArgs& args)
{
    return args.runningSum ? RunTwoWalks<true, MixedCodes<4>, 1>(args) : RunTwoWalks<false, MixedCodes<4>, 1>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
