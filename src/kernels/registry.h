// Every coding kernel the library has, the choice among them for this CPU,
// and the decoder's choice of a kind of kernel (a role) for each segment of
// a stream: the one place that knows which kernels exist and when each runs.
//
// In kernels/. The decoding and encoding tables take the choice for this
// CPU from it, the decoder its careful kernel and its roles; the tests, the
// decoder_paths fuzz target and the benchmark list every kernel through it.
//
// Adding a decoding kernel (for instance one for an instruction set):
//   1. a file of its own in src/kernels/<set>/, one function of the shape of
//      coding_kernel.h, declared below;
//   2. the file listed in src/CMakeLists.txt through quor_add_kernel_sources
//      with its instruction set, which compiles it with that set's flags and
//      defines QUOR_KERNELS_<SET> where the set can be built;
//   3. a row in kDecodeKernels (registry.cpp), under that macro, with its
//      role and instruction set.
// Adding a role, a new kind of stretch with kernels of its own: a name in
// DecodeRole and a row in kDecodeRoles (registry.cpp) with its cost model;
// the per-CPU choice, the decoder's tables and its segment loop take it from
// there. The conformance test (tests/kernel_conformance_test.cpp) and the
// decoder_paths fuzz target run every kernel, forced, against the
// bit-at-a-time reference, without any change of theirs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "coding_kernel.h"
#include "cpu_features.h"

namespace QUOR {
namespace COMPRESS {

// The baseline kernels, each in the file of its name.
KernelStatus DecodeCarefully(DecodeArgs& args);    // decode_careful.cpp: one code, every bound checked
KernelStatus DecodeShortCodes(DecodeArgs& args);   // decode_short_codes.cpp
KernelStatus DecodeMediumCodes(DecodeArgs& args);  // decode_medium_codes.cpp
KernelStatus DecodeMixedCodes(DecodeArgs& args);   // decode_mixed_codes.cpp
KernelStatus DecodeSteadyCodes(DecodeArgs& args);  // decode_steady_codes.cpp
KernelStatus DecodeLongCodes(DecodeArgs& args);    // decode_long_codes.cpp
// The kernels that walk from one code to the next (two_walks.h) come in a
// second form each, one walk alone, in the same file.
KernelStatus DecodeMediumCodesOneWalk(DecodeArgs& args);
KernelStatus DecodeMixedCodesOneWalk(DecodeArgs& args);
KernelStatus DecodeLongCodesOneWalk(DecodeArgs& args);
KernelStatus EncodeSmallCodes(EncodeArgs& args);   // encode_small_codes.cpp
void TakeDifferences(const std::uint32_t* in, std::uint32_t* out, std::size_t count,
                     std::uint32_t previous);        // take_differences.cpp
// Kernels for wider instruction sets, each in the file of its name.
KernelStatus DecodeSteadyCodesAvx2(DecodeArgs& args);    // decode_steady_codes_avx2.cpp
KernelStatus DecodeSteadyCodesAvx512(DecodeArgs& args);  // decode_steady_codes_avx512.cpp
KernelStatus DecodeMediumCodesAvx2(DecodeArgs& args);    // decode_medium_codes_avx2.cpp
KernelStatus DecodeMixedCodesAvx2(DecodeArgs& args);     // decode_mixed_codes_avx2.cpp
KernelStatus DecodeLongCodesAvx2(DecodeArgs& args);      // decode_long_codes_avx2.cpp
KernelStatus DecodeMediumCodesAvx2OneWalk(DecodeArgs& args);
KernelStatus DecodeMixedCodesAvx2OneWalk(DecodeArgs& args);
KernelStatus DecodeLongCodesAvx2OneWalk(DecodeArgs& args);
KernelStatus EncodeSmallCodesAvx2(EncodeArgs& args);    // encode_small_codes_avx2.cpp
KernelStatus EncodeOtherWaysAvx2(EncodeArgs& args);     // encode_other_ways_avx2.cpp: what the kernel above leaves
KernelStatus EncodeSmallCodesAvx512(EncodeArgs& args);  // encode_small_codes_avx512.cpp
KernelStatus EncodeOtherWaysAvx512(EncodeArgs& args);   // encode_other_ways_avx512.cpp: what the kernel above leaves
void TakeDifferencesAvx2(const std::uint32_t* in, std::uint32_t* out, std::size_t count,
                         std::uint32_t previous);    // take_differences_avx2.cpp
void TakeDifferencesAvx512(const std::uint32_t* in, std::uint32_t* out, std::size_t count,
                           std::uint32_t previous);  // take_differences_avx512.cpp

// The kind of stretch a decoding kernel serves. The decoder runs the stream
// a segment at a time and picks a role for each from what it saw of the one
// before (ChooseSegmentRole). The careful kernel serves only where a fast
// one stops, and is never chosen for a segment.
enum class DecodeRole : std::uint8_t { Careful, ShortCodes, MediumCodes, MixedCodes, SteadyCodes, LongCodes };
constexpr std::size_t kDecodeRoleCount = 6;

// What the decoder knows of the segment it has just run: its count and bits,
// and of a sample of its codes (at most 64, spread over it) how often
// the length changed from one code to the next, how many were 1-bit codes,
// how many had the most common length; and the share of raw codes (longer
// than kLongestNotRaw bits) in 1024, as the decoder estimates it from this
// sample and the one before; and how far the sample's other codes reach
// past kQuarterRefillBits, the longest of which four fit a refill of the
// window with the next prefix peeked ((56 - 9) / 4 bits, decode_tables.h).
constexpr std::uint32_t kLongestNotRaw = 32;
constexpr std::uint32_t kQuarterRefillBits = 11;
struct SegmentSummary {
    DecodeRole role;          // the role that ran it
    std::uint32_t values;     // codes it took, at least 1
    std::uint64_t bits;       // their bits
    std::uint32_t changesIn64;
    std::uint32_t onesIn64;
    std::uint32_t commonIn64;
    std::uint32_t commonLength;
    std::uint32_t rawIn1024;
    // The kernel stopped by itself, well before the segment's bounds (the
    // medium kernel where codes too long for it keep coming, the steady one
    // where runs keep breaking): the next segment goes to another role.
    bool stoppedEarly;
    // The least distance in bits from commonLength to another code length
    // of the table: 6 next to the built-in table's 1-bit code, whose
    // nearest other is 7 bits long.
    std::uint32_t otherLengthGap = 2;
    // The squares of the bits by which codes other than raw ones pass
    // kQuarterRefillBits, summed over the sample, per 64 codes: four codes
    // fail to fit a refill more often the further one of them reaches past
    // that, and far more often where two do.
    std::uint32_t pastQuarterSquaresIn64 = 0;
};

struct DecodeRoleInfo {
    DecodeRole role;
    const char* name;
    // What a value of a segment like the one summarised would cost in this
    // role, in picoseconds on the machine of bench/RESULTS.md; the segment
    // choice runs the cheapest. O(1), and never 0 for a role that cannot
    // take such a segment (it answers kNever).
    std::uint32_t (*cost)(const SegmentSummary&);
    // The most stream a segment run in this role takes, in bytes: a kernel
    // that starts up cheaply and may meet a change of shape takes short
    // segments, so that the choice follows the data closely.
    std::uint32_t segmentBytes;
    // And the most codes: a kernel that takes each code alone, at 1.5 ns or
    // more, pays that for every code of a stretch that another would take
    // many at once, and its segment ends after this many whatever their
    // bits.
    std::uint32_t segmentValues;
    // Its kernels walk from one code to the next, two walks side by side,
    // and come in a form with one walk alone as well (kDecodeKernels' rows
    // with oneWalk): which of the two is faster depends on the processor,
    // and the decoder's measurements choose (role_measurements.h).
    bool walks;
};
constexpr std::uint32_t kNever = 0xFFFFFFFFu;

// The roles, in the order of DecodeRole.
const DecodeRoleInfo& RoleInfo(DecodeRole role);
const char* NameOf(DecodeRole role);
// The role for the segment after the one summarised: the cheapest by the
// cost models, but not the one that stopped early.
DecodeRole ChooseSegmentRole(const SegmentSummary& last);
// The role for a stream's first segment.
constexpr DecodeRole kFirstSegmentRole = DecodeRole::ShortCodes;

struct DecodeKernelInfo {
    const char* name;
    DecodeRole role;
    InstructionSet set;
    DecodeKernel run;
    bool oneWalk;  // the one-walk form of its role's kernel
};

struct EncodeKernelInfo {
    const char* name;
    InstructionSet set;
    EncodeKernel run;
};

struct DifferencesKernelInfo {
    const char* name;
    InstructionSet set;
    DifferencesKernel run;
};

// Every kernel compiled into this build, supported here or not.
struct DecodeKernelList {
    const DecodeKernelInfo* begin() const;
    const DecodeKernelInfo* end() const;
};
struct EncodeKernelList {
    const EncodeKernelInfo* begin() const;
    const EncodeKernelInfo* end() const;
};
struct DifferencesKernelList {
    const DifferencesKernelInfo* begin() const;
    const DifferencesKernelInfo* end() const;
};
DecodeKernelList AllDecodeKernels();
EncodeKernelList AllEncodeKernels();
DifferencesKernelList AllDifferencesKernels();

struct KernelChoice {
    DecodeKernel decode[kDecodeRoleCount];   // by DecodeRole
    DecodeKernel oneWalk[kDecodeRoleCount];  // their one-walk forms, where a role has one
    EncodeKernel encode;
    DifferencesKernel differences;
};

// The kernel a choice runs in a role, in its one-walk form where asked for
// and the role has one.
inline DecodeKernel DecodeKernelFor(const KernelChoice& choice, DecodeRole role, bool oneWalk = false)
{
    const std::size_t i = static_cast<std::size_t>(role);
    return oneWalk && choice.oneWalk[i] != nullptr ? choice.oneWalk[i] : choice.decode[i];
}

// For each role, the last kernel of the tables that the CPU supports: the
// tables list the baseline first and wider sets after it.
KernelChoice ChooseKernels(const CpuFeatures& cpu);
// The choice for this CPU, made once, on first use (when the first handle's
// tables are built), and kept with the shared tables.
const KernelChoice& KernelsForThisCpu();

}  // namespace COMPRESS
}  // namespace QUOR
