// What this processor and its operating system can run, found once with
// cpuid (and xgetbv for the wider registers, whose state the operating
// system must save). On other processors every instruction set but the
// baseline is absent.
//
// In kernels/. The registry (registry.h) chooses the kernels by it; the
// tests and the decoder_paths fuzz target ask it which kernels to force.
#pragma once

namespace QUOR {
namespace COMPRESS {

// The instruction sets a kernel may be compiled for; each one above the
// baseline has its compiler flags in cmake/instruction_sets.cmake.
enum class InstructionSet {
    Baseline,  // whatever the build targets: x86-64 (SSE2), or any other processor
    Avx2,      // AVX2 with BMI1, BMI2 and LZCNT
    Avx512,    // AVX-512 F, BW, VL and VBMI2
};

struct CpuFeatures {
    bool avx2 = false;    // AVX2, BMI1, BMI2, LZCNT, and the OS saves the YMM state
    bool avx512 = false;  // AVX-512 F, BW, VL, VBMI2, and the OS saves the ZMM state
};

// Asks the processor; costs a few cpuid instructions.
CpuFeatures DetectCpuFeatures();
bool Supports(const CpuFeatures& cpu, InstructionSet set);
const char* NameOf(InstructionSet set);

}  // namespace COMPRESS
}  // namespace QUOR
