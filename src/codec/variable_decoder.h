// VariableDecoder is the table-driven decoder: it skips the serialized code
// table by its length and reads codes with its own table until the end
// code, running the decoding kernels chosen for this CPU (kernels/registry.h).
//
// In codec/, above the bit reader it derives from. The handle
// (interface/compressor.h) holds one.
#pragma once

#include <cstdint>
#include <memory>

#include "bit_reader.h"
#include "format/code_table.h"
#include "kernels/coding_kernel.h"
#include "kernels/role_measurements.h"

namespace QUOR {
namespace COMPRESS {

struct DecodeTables;

struct VariableDecoder : CVLIDecoder {
    explicit VariableDecoder(const DetermineCodeAndBase& table);
    VariableDecoder(const VariableDecoder&) = delete;
    VariableDecoder& operator=(const VariableDecoder&) = delete;
    ~VariableDecoder();

    // Bits up to and including the first one bit; returns how many it read.
    // Stops after limit bits without a one bit and returns limit + 1.
    std::uint32_t ReadUnary(std::uint32_t limit);
    // The difference a payload stands for in a class with this base (see
    // the free ValueFromPayload of code_table.h).
    std::uint32_t ValueFromPayload(std::uint32_t payload, std::uint32_t base) const;

    // Decodes the attached stream from its start to the end code, one
    // difference per output slot, and returns how many it wrote.
    // Throws MalformedStream, and writes no slot at or past capacity, when the
    // stream is cut short, names a prefix length no class claims (prefix 10
    // of the built-in table is claimed by class 0 and decodes as 0), or holds
    // more than capacity values.
    std::uint32_t Decode(std::uint32_t* output, std::uint32_t capacity);
    // The same decoding, a bit at a time through ReadUnary and ReadBits: the
    // plain reference that the kernels must match value for value, fault
    // for fault.
    std::uint32_t DecodeBitwise(std::uint32_t* output, std::uint32_t capacity);
    // As Decode, but each slot receives the running sum, modulo 2^32, of the
    // differences up to and including its own: a block's values, restored
    // in the same pass (the inverse of NeighbourDifferences). Same count,
    // same faults.
    std::uint32_t DecodeRunningSum(std::uint32_t* output, std::uint32_t capacity);

    // For tests: decode with this kernel alone (and the careful kernel
    // wherever it stops) instead of the kernels chosen for this CPU; a null
    // kernel returns to the choice.
    void ForceKernel(DecodeKernel kernel) { forced = kernel; }
    // For measurements: while set, every decoding adds the values each role
    // of kernel took (kDecodeRoleCount counters, by DecodeRole) to counts.
    void CountRoles(std::uint64_t* counts) { roleCounts = counts; }
    // Whether the segment choice times its segments and corrects the cost
    // models by what it measured (kernels/role_measurements.h), as it does
    // unless told otherwise; off, the models alone choose, the same roles
    // on every run (for tests of the models). What was measured is kept
    // from one decoding to the next, so that a host decoding many blocks
    // of one shape (chunks of an array) gains from it after the first few.
    void MeasureRoles(bool on) { measureRoles = on; }

    DetermineCodeAndBase codeTable;

private:
    std::uint32_t DecodeAll(std::uint32_t* output, std::uint32_t capacity, bool runningSum);

    std::shared_ptr<const DecodeTables> tables;
    DecodeKernel forced = nullptr;
    std::uint64_t* roleCounts = nullptr;
    bool measureRoles = true;
    RoleMeasurements measured;
};

}  // namespace COMPRESS
}  // namespace QUOR
