/*
 * Hands out a byte buffer as bits through a one-word window, refilled from the cursor when it runs
 * dry. Begin attaches the buffer, loads the first word and steps over the table header, so later
 * reads start at the coded values. Reads subtract from bitsLeft and then compare it with
 * missingBits, which turns use of padding past the input into a MalformedStream exception.
 */
#include "bit_reader.h"

#include "format/bit_access.h"

namespace QUOR {
namespace COMPRESS {

namespace {
const char* FaultText(StreamFault fault)
{
    switch (fault) {
    case StreamFault::Truncated: return "coded stream ends before its end code";
    case StreamFault::HeaderPastEnd: return "table header length points past the stream";
    case StreamFault::UnknownPrefix: return "prefix length names no class";
    case StreamFault::TooManyValues: return "stream holds more values than its block";
    }
    return "malformed coded stream";
}
}  // namespace

MalformedStream::MalformedStream(StreamFault fault, std::uint64_t bitOffset)
    : std::runtime_error(FaultText(fault)), fault_(fault), bitOffset_(bitOffset)
{
}

CVLIDecoder::CVLIDecoder()
    : currentWord(0), bitsLeft(0), inputBits(0), bitsRemaining(0), bufferStart(nullptr), cursor(nullptr),
      headerSize(0), bufferEnd(nullptr), missingBits(0)
{
}

void CVLIDecoder::Begin(const std::uint8_t* input, std::uint32_t size)
{
    // Wraps for inputs of 512 MiB and more, so bounds are checked against bufferEnd, not this
    // count.
    inputBits = size * 8u;
    bufferStart = input;
    bufferEnd = input + size;
    Reset();
    SkipTableHeader();
}

void CVLIDecoder::SkipTableHeader()
{
    headerSize = ReadBits(32);
    SkipBytes(headerSize);
}

void CVLIDecoder::Reset()
{
    currentWord = 0;
    bitsLeft = 0;
    // Must be cleared before LoadWord, which takes a nonzero value as a read past the end.
    missingBits = 0;
    bitsRemaining = inputBits;
    cursor = bufferStart;
    LoadWord();
}

void CVLIDecoder::SkipBytes(std::uint32_t n)
{
    // The length comes from the stream itself, so it is compared before the cursor moves.
    if (n > static_cast<std::uint64_t>(bufferEnd - cursor)) Fail(StreamFault::HeaderPastEnd);
    cursor += n;
    bitsRemaining -= 8u * n;
}

void CVLIDecoder::LoadWord()
{
    const std::uint64_t available = static_cast<std::uint64_t>(bufferEnd - cursor);
    if (available >= 4) {
        currentWord = LoadBigEndian32(cursor);
        cursor += 4;
    } else {
        // The input ends inside this word: complete it with zero bits that
        // the reader must never hand out. A load is due only once the word
        // before is used up, so if that word was already short, the stream
        // has been read past its end.
        if (missingBits > 0) Fail(StreamFault::Truncated);
        std::uint32_t word = 0;
        for (std::uint32_t i = 0; i < available; ++i) word |= std::uint32_t(cursor[i]) << (24 - 8 * i);
        cursor = bufferEnd;
        missingBits = static_cast<std::int32_t>(32 - 8 * available);
        currentWord = word;
    }
    bitsRemaining -= 32;
    // Added, not assigned: ReadBits arrives here with a negative count, the bits it still owes.
    bitsLeft += 32;
}

std::uint32_t CVLIDecoder::ReadBit()
{
    if (bitsLeft <= 0) LoadWord();
    const std::uint32_t bit = currentWord >> 31;
    currentWord <<= 1;
    --bitsLeft;
    CheckInside();
    return bit;
}

// With 5 bits left and n = 12, the first shift leaves 7 low zeros, bitsLeft becomes -7, and the
// next word's top 7 bits fill them, leaving 25.
std::uint32_t CVLIDecoder::ReadBits(std::uint32_t n)
{
    std::uint32_t result = n == 32 ? currentWord : currentWord >> (32 - n);
    currentWord = n == 32 ? 0 : currentWord << n;
    bitsLeft -= static_cast<std::int32_t>(n);
    if (bitsLeft < 0) {
        const std::uint32_t k = static_cast<std::uint32_t>(-bitsLeft);
        LoadWord();
        result |= currentWord >> (32 - k);
        // When all 32 bits came from the new word, k is 32, and shifting by that much is
        // undefined.
        currentWord = bitsLeft > 0 ? currentWord << k : 0;
    }
    CheckInside();
    return result;
}

std::uint64_t CVLIDecoder::BitPosition() const
{
    // Five input bytes, 3 bits into the second word: 40 + 24 - 29 = 35.
    return static_cast<std::uint64_t>(cursor - bufferStart) * 8 + static_cast<std::uint64_t>(missingBits) -
           static_cast<std::uint64_t>(static_cast<std::int64_t>(bitsLeft));
}

void CVLIDecoder::Fail(StreamFault fault, std::uint64_t bitOffset) const
{
    if (fault == StreamFault::Truncated) bitOffset = static_cast<std::uint64_t>(bufferEnd - bufferStart) * 8;
    throw MalformedStream(fault, bitOffset);
}

}  // namespace COMPRESS
}  // namespace QUOR
