/*
 * Turns differences into coded bits, with a kernel for the bulk and WriteValue for what it leaves.
 * Begin sets the cursor and writes the code table, so it runs first; EncodeEnd closes the stream
 * once. Kernel and bit writer share one state, copied out and back, so either continues at the
 * other's next bit.
 */
#include "variable_coder.h"

#include "format/block_format.h"
#include "kernels/encode_tables.h"

namespace QUOR {
namespace COMPRESS {

VariableCoder::VariableCoder(const DetermineCodeAndBase& table)
    : CVLIEncoder(table.HeaderSize()), codeTable(table), tables(EncodeTables::For(codeTable))
{
}

VariableCoder::~VariableCoder() = default;

void VariableCoder::Begin(std::uint8_t* buffer, std::uint32_t size)
{
    CVLIEncoder::Begin(buffer, size);
    WriteTableHeader();
}

void VariableCoder::WriteTableHeader()
{
    for (std::uint32_t width : codeTable.GetBitWidths()) WriteBits(width, 8);
    for (std::uint32_t code : codeTable.GetCodes()) WriteBits(code, 8);
    WriteBits(codeTable.GetSeparateZero(), 32);
}

void VariableCoder::WriteValue(std::uint32_t v)
{
    std::uint32_t code = 0;
    std::uint32_t width = 0;
    const std::uint32_t base = codeTable.CodeForValue(v, code, width);
    // The number 1 in code bits is the prefix: code 3 gives 001, which ReadUnary counts as 3.
    WriteBits(1, code);
    if (width == 0) return;
    if (width < 32)
        WriteBits(MakePayload(v, base), PayloadBits(width));
    else
        WriteRaw(v);
}

std::int32_t VariableCoder::Encode(const std::uint32_t* values, std::uint32_t count)
{
    EncodePart(values, count, count);
    return EncodeEnd();
}

void VariableCoder::EncodePart(const std::uint32_t* values, std::uint32_t count, std::uint32_t available,
                               const std::uint32_t* next, std::uint32_t nextCount)
{
    EncodeArgs a{values, available, 0, cursor, currentWord, bitsUsed, tables.get()};
    if (next != nullptr && nextCount != 0) {
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(next);
        a.ahead.offset = start - reinterpret_cast<std::uintptr_t>(values);
        // Rounds down to a 64-byte boundary: an address ending in 0x50 starts at 0x40.
        a.ahead.next = start & ~std::uintptr_t(63);
        a.ahead.end = start + std::uintptr_t(nextCount) * 4;
    }
    (forced != nullptr ? forced : tables->encode)(a);
    // Counts stored words only: a cursor moved 12 bytes adds 96 bits, and unfinished bits stay in
    // bitsUsed.
    totalBits += static_cast<std::uint32_t>(8 * (a.cursor - cursor));
    cursor = a.cursor;
    currentWord = a.currentWord;
    bitsUsed = a.bitsUsed;
    // A kernel stops kEncodeTailValues before available, so at count at
    // the latest.
    for (std::uint32_t i = a.done; i < count; ++i) WriteValue(values[i]);
}

std::int32_t VariableCoder::EncodeEnd()
{
    WriteBits(EndCode, EndCodeLength);
    // Stores the part-filled word, which totalBits has not counted yet, so it must precede the
    // length below.
    Finish();
    // The words stored, and the zero bytes that close the block.
    return static_cast<std::int32_t>(totalBits / 8 + TrailingBytes);
}

std::int32_t VariableCoder::EncodeBitwise(const std::uint32_t* values, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) WriteValue(values[i]);
    return EncodeEnd();
}

}  // namespace COMPRESS
}  // namespace QUOR
