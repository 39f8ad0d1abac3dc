// The codecs the benchmark compares, behind one small interface: each keeps
// its own compressed copy and its own output buffer, so a timed call does
// only the codec's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quor_bench {

class Codec {
public:
    virtual ~Codec() = default;
    virtual std::string Name() const = 0;
    // Compresses n values; returns the compressed size in bytes.
    virtual std::size_t Compress(const std::uint32_t* values, std::size_t n) = 0;
    // Restores the n values of the last Compress; returns where they are.
    virtual const std::uint32_t* Decompress(std::size_t n) = 0;
};

// This library through its handle (the code behind the exported functions),
// the plain bit-at-a-time reference paths, memcpy, zstd levels 1 and 3, lz4,
// and Stream VByte on differences.
std::vector<std::unique_ptr<Codec>> MakeCodecs();

// The coding kernels this library runs on this machine, for the report.
std::string KernelsInUse();

}  // namespace quor_bench
