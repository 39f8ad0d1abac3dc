// Decoding kernel for stretches that mix raw codes with shorter ones
// (baseline, any CPU); the loop is long_code_loop.h's.
//
// A new kernel gets a file of its own beside this one; registry.h tells where
// it is registered and how it is tested.
#include "kernels/long_code_loop.h"
#include "kernels/registry.h"

namespace QUOR {
namespace COMPRESS {

KernelStatus DecodeLongCodes(DecodeArgs& args)
{
    return args.runningSum ? RunLongCodeLoop<true>(args) : RunLongCodeLoop<false>(args);
}

}  // namespace COMPRESS
}  // namespace QUOR
