// CVLIDecoder is the bit reader: it reads a byte buffer as one stream of bits, most significant bit
// of each byte first, loading four bytes at a time as a big-endian word.
//
// Bounds: the reader never touches a byte outside [bufferStart, bufferEnd).
// A word loaded at the end of the input is completed with zero bits; those
// bits do not belong to the stream, and consuming one of them throws
// MalformedStream (the stream was cut short).
//
// In codec/, beside the decoder (variable_decoder.h), which derives from it.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "format/stream_fault.h"

namespace QUOR {
namespace COMPRESS {

class MalformedStream : public std::runtime_error {
public:
    MalformedStream(StreamFault fault, std::uint64_t bitOffset);
    StreamFault fault() const { return fault_; }
    // Bit offset, from the start of the stream, where the fault was found.
    std::uint64_t bitOffset() const { return bitOffset_; }

private:
    StreamFault fault_;
    std::uint64_t bitOffset_;
};

struct CVLIDecoder {
    CVLIDecoder();

    // Attaches size bytes of coded stream and leaves the reader on the first
    // bit after the serialized code table.
    void Begin(const std::uint8_t* input, std::uint32_t size);
    void Reset();
    // Reads the table header length word into headerSize and skips the
    // serialized table it measures; called right after Reset.
    void SkipTableHeader();
    // Moves the load position n bytes on; called only with no bits pending.
    void SkipBytes(std::uint32_t n);
    void LoadWord();
    std::uint32_t ReadBit();
    std::uint32_t ReadBits(std::uint32_t n);  // n from 1 to 32

    // Bits consumed since the start of the stream.
    std::uint64_t BitPosition() const;

    // The unconsumed bits of currentWord stand at its top, zeros below them.
    std::uint32_t currentWord;
    std::int32_t bitsLeft;
    std::uint32_t inputBits;      // input size x 8, modulo 2^32
    std::uint32_t bitsRemaining;  // input bits neither loaded nor skipped
    const std::uint8_t* bufferStart;
    const std::uint8_t* cursor;
    std::uint32_t headerSize;
    const std::uint8_t* bufferEnd;
    // Zero bits at the low end of the loaded words that lie past the input.
    std::int32_t missingBits;

protected:
    // Throws MalformedStream; a cut-short stream is reported at its end,
    // every other fault at the given offset.
    [[noreturn]] void Fail(StreamFault fault, std::uint64_t bitOffset) const;
    [[noreturn]] void Fail(StreamFault fault) const { Fail(fault, BitPosition()); }
    void CheckInside() const
    {
        if (bitsLeft < missingBits) Fail(StreamFault::Truncated);
    }
};

}  // namespace COMPRESS
}  // namespace QUOR
