// Byte order and bit access, the one home of both: big-endian loads and
// stores of 32 and 64 bits at any byte address (the coded stream), little-
// endian ones of 32 and 64 bits (the block header; the tool's container),
// single bits by offset, and counting leading zero bits. The 64-bit ones use the compiler's byte-swap
// and count-leading-zeros built-ins where it has them (both are plain x86-64
// baseline instructions) and portable code elsewhere.
//
// In format/, with the block's other facts. Used wherever the library reads
// or writes bytes: the block header (block_format.h), the bit reader and
// writer and the decoder (codec/), the kernels and their tables (kernels/);
// the tool reaches it through quor_format.
#pragma once

#include <cstdint>
#include <cstring>

namespace QUOR {
namespace COMPRESS {

#if (defined(__GNUC__) || defined(__clang__)) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define QUOR_SWAP_LOADS 1
#endif

inline std::uint32_t LoadBigEndian32(const std::uint8_t* in)
{
    return (std::uint32_t(in[0]) << 24) | (std::uint32_t(in[1]) << 16) | (std::uint32_t(in[2]) << 8) |
           std::uint32_t(in[3]);
}

inline void StoreBigEndian32(std::uint8_t* out, std::uint32_t word)
{
    out[0] = static_cast<std::uint8_t>(word >> 24);
    out[1] = static_cast<std::uint8_t>(word >> 16);
    out[2] = static_cast<std::uint8_t>(word >> 8);
    out[3] = static_cast<std::uint8_t>(word);
}

inline std::uint32_t LoadLittleEndian32(const std::uint8_t* in)
{
    return std::uint32_t(in[0]) | (std::uint32_t(in[1]) << 8) | (std::uint32_t(in[2]) << 16) |
           (std::uint32_t(in[3]) << 24);
}

inline void StoreLittleEndian32(std::uint8_t* out, std::uint32_t word)
{
    out[0] = static_cast<std::uint8_t>(word);
    out[1] = static_cast<std::uint8_t>(word >> 8);
    out[2] = static_cast<std::uint8_t>(word >> 16);
    out[3] = static_cast<std::uint8_t>(word >> 24);
}

inline std::uint64_t LoadLittleEndian64(const std::uint8_t* in)
{
    return std::uint64_t(LoadLittleEndian32(in)) | (std::uint64_t(LoadLittleEndian32(in + 4)) << 32);
}

inline void StoreLittleEndian64(std::uint8_t* out, std::uint64_t word)
{
    StoreLittleEndian32(out, static_cast<std::uint32_t>(word));
    StoreLittleEndian32(out + 4, static_cast<std::uint32_t>(word >> 32));
}

// The n bits (0 to 32) from bit offset pos on, most significant bit of each
// byte first; every byte they touch must be readable.
inline std::uint32_t BitsAt(const std::uint8_t* bytes, std::uint64_t pos, std::uint32_t n)
{
    std::uint32_t bits = 0;
    for (std::uint64_t i = pos; i < pos + n; ++i) bits = (bits << 1) | ((bytes[i >> 3] >> (7 - (i & 7))) & 1u);
    return bits;
}

inline std::uint64_t LoadBigEndian64(const std::uint8_t* in)
{
#if defined(QUOR_SWAP_LOADS)
    std::uint64_t word;
    std::memcpy(&word, in, 8);
    return __builtin_bswap64(word);
#else
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word = (word << 8) | in[i];
    return word;
#endif
}

inline void StoreBigEndian64(std::uint8_t* out, std::uint64_t word)
{
#if defined(QUOR_SWAP_LOADS)
    word = __builtin_bswap64(word);
    std::memcpy(out, &word, 8);
#else
    for (int i = 7; i >= 0; --i, word >>= 8) out[i] = static_cast<std::uint8_t>(word);
#endif
}

// Leading zero bits of a 64-bit word; 64 for zero. Static: its code depends
// on the instruction set of the file that includes it (lzcnt or not), so each
// file keeps its own copy.
static inline std::uint64_t LeadingZeros64(std::uint64_t word)
{
#if defined(__GNUC__) || defined(__clang__)
    return word == 0 ? 64u : static_cast<std::uint64_t>(__builtin_clzll(word));
#else
    std::uint64_t n = 0;
    for (std::uint64_t bit = std::uint64_t(1) << 63; bit != 0 && (word & bit) == 0; bit >>= 1) ++n;
    return n;
#endif
}

// Leading zero bits of a 32-bit word; 32 for zero.
inline std::uint32_t LeadingZeros32(std::uint32_t word)
{
#if defined(__GNUC__) || defined(__clang__)
    return word == 0 ? 32u : static_cast<std::uint32_t>(__builtin_clz(word));
#else
    std::uint32_t n = 0;
    for (std::uint32_t bit = 0x80000000u; bit != 0 && (word & bit) == 0; bit >>= 1) ++n;
    return n;
#endif
}

// The index of the highest one bit of word, which must not be 0, and packed
// shifted right by 8 times that index, modulo 64: with a byte per index from
// 56 to 63, that index's byte lands at the bottom.
// Static: its code depends on the instruction set of the file that includes
// it (BMI2 or not), so each file keeps its own copy.
static inline std::uint64_t ByteAtTopBitOf(std::uint64_t packed, std::uint64_t word, std::uint64_t& top)
{
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    // bsr leaves its destination alone for a source of 0, so it waits for
    // that register's last value: here that is the word itself, which is
    // ready already, not some value the caller computed before. With BMI2
    // the shift is one instruction (a shift by cl is three on some CPUs).
#if defined(__BMI2__)
    std::uint64_t shift;
    __asm__("bsrq %1, %1\n\tleaq 0(,%1,8), %2\n\tshrxq %2, %0, %0"
            : "+r"(packed), "=r"(top), "=&r"(shift)
            : "1"(word)
            : "cc");
#else
    __asm__("bsrq %1, %1\n\tleaq 0(,%1,8), %%rcx\n\tshrq %%cl, %0" : "+r"(packed), "=r"(top) : "1"(word) : "rcx", "cc");
#endif
    return packed;
#elif defined(__GNUC__) || defined(__clang__)
    top = 63u ^ static_cast<std::uint32_t>(__builtin_clzll(word));
    return packed >> ((top * 8) & 63);
#else
    top = 0;
    while (word >>= 1) ++top;
    return packed >> ((top * 8) & 63);
#endif
}

// The index of the highest one bit of word, and packed shifted right by 7
// times that index, modulo 64: with seven bits per index from 55 to 63 (at
// bits 1, 8, ..., 57), that index's field lands at the bottom. For a word of
// 0, top is 0 on x86-64 and undefined elsewhere; callers test top first.
// Static, as ByteAtTopBitOf.
static inline std::uint64_t SevenBitsAtTopBitOf(std::uint64_t packed, std::uint64_t word, std::uint64_t& top)
{
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    // As above: bsr of 0 leaves the word itself, 0, as the index.
#if defined(__BMI2__)
    std::uint64_t shift;
    __asm__("bsrq %1, %1\n\tleaq 0(,%1,8), %2\n\tsubq %1, %2\n\tshrxq %2, %0, %0"
            : "+r"(packed), "=r"(top), "=&r"(shift)
            : "1"(word)
            : "cc");
#else
    __asm__("bsrq %1, %1\n\tleaq 0(,%1,8), %%rcx\n\tsubq %1, %%rcx\n\tshrq %%cl, %0"
            : "+r"(packed), "=r"(top)
            : "1"(word)
            : "rcx", "cc");
#endif
    return packed;
#elif defined(__GNUC__) || defined(__clang__)
    top = word == 0 ? 0 : 63u ^ static_cast<std::uint32_t>(__builtin_clzll(word));
    return packed >> ((top * 7) & 63);
#else
    top = 0;
    while (word >>= 1) ++top;
    return packed >> ((top * 7) & 63);
#endif
}

inline std::uint64_t RotateLeft64(std::uint64_t word, std::uint32_t n)
{
    return (word << (n & 63)) | (word >> ((64 - n) & 63));
}

}  // namespace COMPRESS
}  // namespace QUOR
