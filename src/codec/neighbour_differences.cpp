/*
 * Passes the whole array to the kernel picked for this CPU, which writes the differences.
 */
#include "neighbour_differences.h"

#include "kernels/registry.h"

namespace QUOR {
namespace COMPRESS {

void NeighbourDifferences(const std::uint32_t* in, std::uint32_t* out, std::size_t count, std::uint32_t previous)
{
    KernelsForThisCpu().differences(in, out, count, previous);
}

}  // namespace COMPRESS
}  // namespace QUOR
