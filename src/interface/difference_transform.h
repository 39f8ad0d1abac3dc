// The two transforms around the coder: differences between neighbours before
// encoding, and their running sum after decoding, both modulo 2^32.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QUOR {

// out[0] = in[0], out[i] = in[i] - in[i - 1]. The arrays must not overlap.
void NeighbourDifferences(const std::uint32_t* in, std::uint32_t* out, std::size_t count);

// values[i] becomes values[0] + ... + values[i], in place.
void RunningSum(std::uint32_t* values, std::size_t count);

}  // namespace QUOR
