// VariableCoder is the table-driven encoder: it writes the coded stream of a block (table header
// length, serialized code table, one code per difference, end code).
//
// In codec/, above the bit writer it derives from. The handle
// (interface/compressor.h) holds one; it runs the encoding kernel chosen for
// this CPU (kernels/registry.h) and codes whatever the kernel leaves itself.
#pragma once

#include <cstdint>
#include <memory>

#include "bit_writer.h"
#include "format/code_table.h"
#include "kernels/coding_kernel.h"

namespace QUOR {
namespace COMPRESS {

struct EncodeTables;

struct VariableCoder : CVLIEncoder {
    explicit VariableCoder(const DetermineCodeAndBase& table);
    VariableCoder(const VariableCoder&) = delete;
    VariableCoder& operator=(const VariableCoder&) = delete;
    ~VariableCoder();

    // The bit writer's Begin, then the serialized code table.
    void Begin(std::uint8_t* buffer, std::uint32_t size) override;
    void WriteTableHeader();
    // Codes count differences, then the end code and the last word. Returns
    // the stream length in bytes: 4 x words stored + 3, the three zero bytes
    // that close a block included (they are not written here). The caller
    // provides room for the worst case, 41 bits a value.
    std::int32_t Encode(const std::uint32_t* values, std::uint32_t count);
    // The same stream a piece at a time: EncodePart for each run of
    // differences, in order, then EncodeEnd, which writes the end code and
    // the last word and returns what Encode would; the bytes are Encode's.
    // A part codes values[0] to values[count - 1]; the next differences of
    // the array, up to kLookAhead of them, follow at values[count] when
    // available says so, and let the fast kernel code up to the part's end.
    // The caller's input for the next part, nextCount values at next (none
    // by default), is brought into the cache meanwhile (InputAhead).
    static constexpr std::uint32_t kLookAhead = kEncodeTailValues;
    void EncodePart(const std::uint32_t* values, std::uint32_t count, std::uint32_t available,
                    const std::uint32_t* next = nullptr, std::uint32_t nextCount = 0);
    std::int32_t EncodeEnd();
    // The same encoding, one WriteBits per field: the plain reference that
    // the encoding kernels must match byte for byte.
    std::int32_t EncodeBitwise(const std::uint32_t* values, std::uint32_t count);
    void WriteRaw(std::uint32_t value) { WriteBits(value, 32); }

    // For tests: encode with this kernel (and the careful path wherever it
    // stops) instead of the one chosen for this CPU; a null kernel returns
    // to the choice.
    void ForceKernel(EncodeKernel kernel) { forced = kernel; }

    DetermineCodeAndBase codeTable;

private:
    // One value's code through WriteBits, as the reference writes it.
    void WriteValue(std::uint32_t value);

    std::shared_ptr<const EncodeTables> tables;
    EncodeKernel forced = nullptr;
};

}  // namespace COMPRESS
}  // namespace QUOR
