// Every coding kernel the library has, and the choice among them for this
// CPU.
//
// Adding a kernel (for instance one for an instruction set):
//   1. a file of its own in src/kernels/<set>/, one function of the shape of
//      coding_kernel.h, declared below;
//   2. the file listed in src/CMakeLists.txt through quor_add_kernel_sources
//      with its instruction set, which compiles it with that set's flags and
//      defines QUOR_KERNELS_<SET> where the set can be built;
//   3. a row in the table of its kind in registry.cpp, under that macro,
//      with its role and instruction set.
// The choice then takes it on every CPU that supports its set, and the
// conformance test (tests/kernel_conformance_test.cpp) and the decoder_paths
// fuzz target run it, forced, against the bit-at-a-time reference, without
// any change of theirs.
#pragma once

#include <cstddef>

#include "coding_kernel.h"
#include "cpu_features.h"

namespace QUOR {
namespace COMPRESS {

// The baseline kernels, each in the file of its name.
KernelStatus DecodeCarefully(DecodeArgs& args);    // decode_careful.cpp: one code, every bound checked
KernelStatus DecodeShortCodes(DecodeArgs& args);   // decode_short_codes.cpp
KernelStatus DecodeMediumCodes(DecodeArgs& args);  // decode_medium_codes.cpp
KernelStatus DecodeMixedCodes(DecodeArgs& args);   // decode_mixed_codes.cpp
KernelStatus EncodeSmallCodes(EncodeArgs& args);   // encode_small_codes.cpp
// Kernels for wider instruction sets, each in the file of its name.
KernelStatus EncodeSmallCodesAvx2(EncodeArgs& args);    // encode_small_codes_avx2.cpp
KernelStatus EncodeSmallCodesAvx512(EncodeArgs& args);  // encode_small_codes_avx512.cpp

// The kind of stretch a decoding kernel serves: the decoder runs the stream
// a segment at a time and picks the role for each by the mean code length
// of the one before. The careful kernel serves only where a fast one stops.
enum class DecodeRole { Careful, ShortCodes, MediumCodes, MixedCodes };
constexpr std::size_t kDecodeRoleCount = 4;
const char* NameOf(DecodeRole role);

struct DecodeKernelInfo {
    const char* name;
    DecodeRole role;
    InstructionSet set;
    DecodeKernel run;
};

struct EncodeKernelInfo {
    const char* name;
    InstructionSet set;
    EncodeKernel run;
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
DecodeKernelList AllDecodeKernels();
EncodeKernelList AllEncodeKernels();

struct KernelChoice {
    DecodeKernel shortCodes;
    DecodeKernel mediumCodes;
    DecodeKernel mixedCodes;
    EncodeKernel encode;
};

// The kernel a choice runs in a role (the careful one is always the same).
DecodeKernel DecodeKernelFor(const KernelChoice& choice, DecodeRole role);

// For each role, the last kernel of the tables that the CPU supports: the
// tables list the baseline first and wider sets after it.
KernelChoice ChooseKernels(const CpuFeatures& cpu);
// The choice for this CPU, made once, on first use (when the first handle's
// tables are built), and kept with the shared tables.
const KernelChoice& KernelsForThisCpu();

}  // namespace COMPRESS
}  // namespace QUOR
