/*
 * Computes the checksum of values in one call or piece by piece, with the same result either way.
 * Big-endian machines convert to little-endian words first, so the machine's byte order does not
 * change the sum. Frame headers use a separate 32-bit hash.
 */
#include "checksum.h"

#include <new>

#include "value_words.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace quor_tool {

std::uint64_t ChecksumOfWords(const void* bytes, std::size_t size) { return XXH3_64bits(bytes, size); }

struct RunningChecksum::State {
    XXH3_state_t xxh;
};

RunningChecksum::RunningChecksum() : state_(new State) { Reset(); }

// Defined here, where State is complete, because unique_ptr cannot delete an incomplete type.
RunningChecksum::~RunningChecksum() = default;

void RunningChecksum::Reset() { XXH3_64bits_reset(&state_->xxh); }

void RunningChecksum::Add(const void* bytes, std::size_t size) { XXH3_64bits_update(&state_->xxh, bytes, size); }

std::uint64_t RunningChecksum::Value() const { return XXH3_64bits_digest(&state_->xxh); }

void RunningChecksum::AddValues(const std::uint32_t* values, std::size_t count)
{
    if (kLittleEndian) {
        Add(values, 4 * count);
        return;
    }
    // The buffer holds 1024 words, so 2500 values pass as 1024, 1024 and 452.
    std::uint8_t words[4096];
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = count - done < 1024 ? count - done : 1024;
        ValuesToWords(values + done, n, words);
        Add(words, 4 * n);
        done += n;
    }
}

std::uint64_t ChecksumOfValues(const std::uint32_t* values, std::size_t count)
{
    if (kLittleEndian) return ChecksumOfWords(values, 4 * count);
    RunningChecksum sum;
    sum.AddValues(values, count);
    return sum.Value();
}

std::uint32_t HeaderCheck(const void* bytes, std::size_t size) { return XXH32(bytes, size, 0); }

}  // namespace quor_tool
