// CVLIEncoder is the bit writer: it appends fields of 1 to 32 bits, most significant bit first,
// gathering them in one word that is stored big-endian as soon as it is full.
//
// In codec/, beside the encoder (variable_coder.h), which derives from it;
// the encoding kernels take its state over (EncodeArgs, kernels/coding_kernel.h)
// and hand it back.
#pragma once

#include <cstdint>

namespace QUOR {
namespace COMPRESS {

// Places the low count bits of value (all 32 for count 32) at bit offset
// position from the top of a word; bits pushed past the low end fall off.
inline std::uint32_t AlignBits(std::uint32_t value, std::uint32_t count, std::uint32_t position)
{
    return (value << ((32 - count) % 32)) >> (position % 32);
}

struct CVLIEncoder {
    explicit CVLIEncoder(std::uint32_t headerSize);

    // Attaches a buffer, drops all bit state and stores the header length word.
    virtual void Begin(std::uint8_t* buffer, std::uint32_t size);

    void WriteBits(std::uint32_t value, std::uint32_t count);
    void WriteWord(std::uint32_t word);
    void FlushWord() { WriteWord(currentWord); }
    // Stores the partly filled last word, if any, zero bits below the used ones.
    void Finish();

    // Invariant between calls: the stream so far is the stored words followed
    // by the top bitsUsed bits of currentWord; every bit below them is zero.
    std::uint32_t currentWord;
    std::uint32_t bitsUsed;
    std::uint32_t totalBits;  // 32 x words stored since Begin
    std::uint8_t* bufferStart;
    std::uint8_t* cursor;
    std::uint32_t bufferSize;
    std::uint32_t headerSize;

protected:
    ~CVLIEncoder() = default;
};

}  // namespace COMPRESS
}  // namespace QUOR
