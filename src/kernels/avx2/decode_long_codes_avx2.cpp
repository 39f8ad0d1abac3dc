// Decoding kernel for stretches that mix raw codes with shorter ones, built
// for AVX2 processors: two_walks.h's loop, whose shifts by a register
// (the length's field out of the packed lengths, the payload, the window)
// each take one instruction with BMI2, which every AVX2 processor has.
#include "kernels/two_walks.h"
#include "kernels/registry.h"

namespace QUOR {
namespace COMPRESS {

KernelStatus DecodeLongCodesAvx2(DecodeArgs& args)
{
    return args.runningSum ? RunTwoWalks<true, OneLongCode>(args) : RunTwoWalks<false, OneLongCode>(args);
}

// The same, one walk: where two side by side cost more than they save.
KernelStatus DecodeLongCodesAvx2OneWalk(DecodeArgs& args)
{
    return args.runningSum ? RunTwoWalks<true, OneLongCode, 1>(args) : RunTwoWalks<false, OneLongCode, 1>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
