// The one shape of every coding kernel: a loop that codes or decodes as far
// as it safely can, taking its whole state in one argument struct and
// answering with a status. Kernels throw nothing and allocate nothing; the
// encoder and the decoder run them (chosen for this CPU by kernels/registry.h) and
// finish whatever they leave with their careful paths.
//
// In kernels/. Every kernel, the kernels' tables and the registry include it;
// the encoder and the decoder (codec/) fill its argument structs.
//
// A kernel reads and writes only inside the limits its arguments give, and
// any kernel may stop early, even at once: the careful path decodes (or
// codes) the next value with every bound checked, and the kernel is run
// again behind it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/stream_fault.h"

namespace QUOR {
namespace COMPRESS {

struct DecodeTables;
struct EncodeTables;

enum class KernelStatus {
    HandOver,  // stopped: the careful path takes the next code
    Done,      // the end code was read (decoding only)
    Fault,     // a malformed stream: fault and faultBit say where (decoding only)
};

struct DecodeArgs {
    // The coded stream: bit offsets count from its first byte, and no byte
    // at or past streamBytes belongs to it.
    const std::uint8_t* stream;
    std::uint64_t streamBytes;
    // A fast kernel reads no byte at or past readLimit (at most streamBytes)
    // and writes no slot at or past writeLimit (at most capacity): the
    // bounds of the stretch the decoder gives it this time.
    std::uint64_t readLimit;
    std::uint32_t writeLimit;
    // The output: capacity slots, of which the first `written` are done. A
    // code that finds no slot left is a fault, not a write.
    std::uint32_t* output;
    std::uint32_t capacity;
    std::uint32_t written;     // in and out
    std::uint64_t bitPosition; // in and out: the first bit of the next code
    // With runningSum each slot receives the running sum of the differences
    // up to its own, carried in sum from call to call.
    bool runningSum;
    std::uint32_t sum;
    const DecodeTables* tables;
    // In and out, for the kernels that run two walks side by side
    // (two_walks.h), from call to call: the rounds the first walk still goes
    // alone, and how many the next failed meeting of the walks costs (0
    // counts as 1).
    std::uint32_t roundsAlone;
    std::uint32_t roundsAfterMiss;
    // Set with KernelStatus::Fault.
    StreamFault fault;
    std::uint64_t faultBit;
};

// An encoding kernel stops this many values before count, so that every
// 8-byte store it makes lands inside the stream the reference writes: the
// values left and the end code still take at least 8 bytes. A caller that
// codes a piece of a longer array passes this many of the values after it
// in count, and the kernel may code up to the piece's end.
constexpr std::uint32_t kEncodeTailValues = 64;

// The caller's next piece of input, brought into the cache while a kernel
// codes this one, so that the next piece's differences need not wait for
// memory: as a kernel moves on through its values it calls Reach, which
// fetches the next piece's lines up to the same place, each once. The
// default fetches nothing. Fetching reads nothing a caller could see and
// faults on no address.
struct InputAhead {
    std::uintptr_t offset = 0;  // from a value here to the one at its place in the next piece
    std::uintptr_t next = 0;    // the next line to fetch
    std::uintptr_t end = 0;     // past the next piece
    void Reach(const std::uint32_t* at)
    {
        const std::uintptr_t place = reinterpret_cast<std::uintptr_t>(at) + offset;
        const std::uintptr_t to = place < end ? place : end;
        for (; next < to; next += 64) {
#if defined(__GNUC__) || defined(__clang__)
            __builtin_prefetch(reinterpret_cast<const void*>(next), 0, kAheadLocality);
#endif
        }
    }
    static constexpr int kAheadLocality = 2;
};

struct EncodeArgs {
    const std::uint32_t* values;  // the differences to code
    std::uint32_t count;
    std::uint32_t done;           // in and out: values coded so far
    // The bit writer's state, in and out: whole words go to cursor, and the
    // top bitsUsed bits of currentWord are the stream's last, unstored bits.
    // The caller provides room for 41 bits a value behind cursor.
    std::uint8_t* cursor;
    std::uint32_t currentWord;
    std::uint32_t bitsUsed;
    const EncodeTables* tables;
    InputAhead ahead = {};  // in and out
};

using DecodeKernel = KernelStatus (*)(DecodeArgs&);
using EncodeKernel = KernelStatus (*)(EncodeArgs&);
// The step before encoding: out[0] = in[0] - previous, out[i] = in[i] -
// in[i - 1], modulo 2^32, for count values; in and out do not overlap.
using DifferencesKernel = void (*)(const std::uint32_t* in, std::uint32_t* out, std::size_t count,
                                   std::uint32_t previous);

}  // namespace COMPRESS
}  // namespace QUOR
