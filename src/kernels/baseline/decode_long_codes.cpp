// Decoding kernel for stretches that mix raw codes with shorter ones
// (baseline, any CPU); the loop is two_walks.h's.
//
// A new kernel gets a file of its own beside this one; registry.h tells where
// it is registered and how it is tested.
#include "kernels/two_walks.h"
#include "kernels/registry.h"

namespace QUOR {
namespace COMPRESS {

KernelStatus DecodeLongCodes(DecodeArgs& args)
{
    return args.runningSum ? RunTwoWalks<true, OneLongCode>(args) : RunTwoWalks<false, OneLongCode>(args);
}

// The same, one walk: where two side by side cost more than they save.
KernelStatus DecodeLongCodesOneWalk(DecodeArgs& args)
{
    return args.runningSum ? RunTwoWalks<true, OneLongCode, 1>(args) : RunTwoWalks<false, OneLongCode, 1>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
