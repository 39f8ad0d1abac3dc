// Decoding kernel for stretches of codes of one length (baseline, any CPU):
// four codes a step, each read from its own 8-byte load at a position known
// in advance (steady_code_loop.h), every prefix checked.
//
// A new kernel gets a file of its own beside this one; registry.h tells where
// it is registered and how it is tested.
#include "kernels/registry.h"
#include "kernels/steady_code_loop.h"

namespace QUOR {
namespace COMPRESS {

KernelStatus DecodeSteadyCodes(DecodeArgs& args)
{
    return args.runningSum ? RunSteadyCodeLoop<true, ScalarGroups>(args) : RunSteadyCodeLoop<false, ScalarGroups>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
