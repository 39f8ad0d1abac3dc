#include "bit_writer.h"

#include "format/bit_access.h"

namespace QUOR {
namespace COMPRESS {

CVLIEncoder::CVLIEncoder(std::uint32_t header)
    : currentWord(0), bitsUsed(0), totalBits(0), bufferStart(nullptr), cursor(nullptr), bufferSize(0),
      headerSize(header)
{
}

void CVLIEncoder::Begin(std::uint8_t* buffer, std::uint32_t size)
{
    currentWord = 0;
    bitsUsed = 0;
    totalBits = 0;
    bufferStart = buffer;
    cursor = buffer;
    bufferSize = size;
    WriteWord(headerSize);
}

void CVLIEncoder::WriteWord(std::uint32_t word)
{
    totalBits += 32;
    StoreBigEndian32(cursor, word);
    cursor += 4;
}

void CVLIEncoder::WriteBits(std::uint32_t value, std::uint32_t count)
{
    const std::uint32_t free = 32 - bitsUsed;
    if (count >= free) {
        // The field reaches the end of the word: its first free bits complete
        // the word and the rest, if any, opens the next one.
        currentWord |= AlignBits(value, count, bitsUsed);
        count -= free;
        FlushWord();
        currentWord = 0;
        bitsUsed = 0;
        if (count == 0) return;
    }
    currentWord |= AlignBits(value, count, bitsUsed);
    bitsUsed += count;
}

void CVLIEncoder::Finish()
{
    if (bitsUsed > 0) FlushWord();
}

}  // namespace COMPRESS
}  // namespace QUOR
