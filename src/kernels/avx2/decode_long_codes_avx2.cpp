// Decoding kernel for stretches that mix raw codes with shorter ones, built
// for AVX2 processors: long_code_loop.h's loop, whose shifts by a register
// (the length's field out of the packed lengths, the payload, the window)
// each take one instruction with BMI2, which every AVX2 processor has.
#include "kernels/long_code_loop.h"
#include "kernels/registry.h"

namespace QUOR {
namespace COMPRESS {

KernelStatus DecodeLongCodesAvx2(DecodeArgs& args)
{
    return args.runningSum ? RunLongCodeLoop<true>(args) : RunLongCodeLoop<false>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
