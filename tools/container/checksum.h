// Checksums of values: XXH3, 64 bits, of the values as little-endian 32-bit
// words, so that a file's checksum equals `xxhsum -H3` of its raw words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quor_tool {

// The checksum of bytes[0 .. size-1], which hold little-endian words.
std::uint64_t ChecksumOfWords(const void* bytes, std::size_t size);

// The checksum of values, as their little-endian words.
std::uint64_t ChecksumOfValues(const std::uint32_t* values, std::size_t count);

// A checksum over words that arrive in pieces.
class RunningChecksum {
public:
    RunningChecksum();
    ~RunningChecksum();
    RunningChecksum(const RunningChecksum&) = delete;
    RunningChecksum& operator=(const RunningChecksum&) = delete;

    void Reset();
    void Add(const void* bytes, std::size_t size);
    void AddValues(const std::uint32_t* values, std::size_t count);
    std::uint64_t Value() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The 32-bit check of a frame header.
std::uint32_t HeaderCheck(const void* bytes, std::size_t size);

}  // namespace quor_tool
