// Helpers shared by the fuzz targets: a check that stops the process with a
// message (a finding for libFuzzer, a failed test for the replay driver), and
// a reader that takes fields off the front of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FUZZ_REQUIRE(condition)                                                              \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

namespace quor_fuzz {

class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Remaining() const { return size_; }
    const std::uint8_t* Position() const { return data_; }

    // The next byte, or 0 once the input is used up.
    std::uint8_t Byte()
    {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    std::uint32_t Word()
    {
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i) word |= std::uint32_t(Byte()) << (8 * i);
        return word;
    }
    void Skip(std::size_t n)
    {
        if (n > size_) n = size_;
        data_ += n;
        size_ -= n;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Values made from input bytes. Raw words alone would almost always take the
// 32-bit class, so the first byte picks how the bytes become values: raw
// little-endian words, or running sums of steps one, two or three bytes wide
// (signed), which reach the small classes and their boundaries.
inline void ValuesFromBytes(InputReader& in, std::uint32_t* out, std::size_t capacity, std::size_t& count)
{
    const unsigned shape = in.Byte() % 4;
    count = 0;
    std::uint32_t sum = in.Word();
    while (count < capacity && in.Remaining() > 0) {
        if (shape == 0) {
            out[count++] = in.Word();
            continue;
        }
        std::uint32_t step = 0;
        for (unsigned i = 0; i < shape; ++i) step |= std::uint32_t(in.Byte()) << (8 * i);
        const unsigned unused = 32 - 8 * shape;
        sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(step << unused) >> unused);
        out[count++] = sum;
    }
}

}  // namespace quor_fuzz
