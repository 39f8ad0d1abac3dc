// Differences between neighbours, modulo 2^32: what the encoder codes. Their
// inverse, the running sum, the decoder takes in the same pass as it decodes
// (VariableDecoder::DecodeRunningSum). The work is a kernel's, the widest
// the CPU supports (kernels/registry.h).
//
// In codec/. Used by the handle's compression (interface/compressor.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace QUOR {
namespace COMPRESS {

// out[0] = in[0] - previous, out[i] = in[i] - in[i - 1]. The arrays must not
// overlap. With previous 0 these are the differences of a whole array; with
// the value before in, those of a piece of one.
void NeighbourDifferences(const std::uint32_t* in, std::uint32_t* out, std::size_t count,
                          std::uint32_t previous = 0);

}  // namespace COMPRESS
}  // namespace QUOR
