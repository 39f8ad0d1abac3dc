/*
 * Combines the processor's cpuid bits with the register states the operating system has enabled,
 * since wide instructions fault without both. Detection starts with every flag false and returns
 * early when a precondition fails, leaving only the baseline. Builds without the cpuid helper
 * always get that result.
 */
#include "cpu_features.h"

#include <cstdint>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define QUOR_HAVE_CPUID 1
#endif

namespace QUOR {
namespace COMPRESS {

#if defined(QUOR_HAVE_CPUID)
namespace {

struct Registers {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

Registers CpuId(unsigned leaf, unsigned subleaf)
{
    Registers r;
    // An unsupported leaf reads as all zeros, so each feature bit tested in it counts as absent.
    if (!__get_cpuid_count(leaf, subleaf, &r.eax, &r.ebx, &r.ecx, &r.edx)) r = Registers{};
    return r;
}

// The register state the operating system saves on a context switch
// (XCR0); only to be asked when cpuid reports OSXSAVE.
std::uint64_t SavedStates()
{
    std::uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (std::uint64_t(high) << 32) | low;
}

bool Bit(unsigned reg, int bit) { return (reg >> bit) & 1u; }

}  // namespace

CpuFeatures DetectCpuFeatures()
{
    CpuFeatures cpu;
    const Registers basic = CpuId(0, 0);
    if (basic.eax < 7) return cpu;
    const Registers one = CpuId(1, 0);
    const Registers seven = CpuId(7, 0);
    const Registers extended = CpuId(0x80000001u, 0);
    // This test must precede SavedStates: xgetbv raises an invalid-opcode fault when OSXSAVE is
    // clear.
    if (!Bit(one.ecx, 27)) return cpu;  // OSXSAVE: the OS manages the extended states
    const std::uint64_t states = SavedStates();
    const bool ymm = (states & 0x6) == 0x6;           // XMM and YMM
    // For example, states 0xE7 passes both masks, while 0x07 gives ymm without zmm.
    const bool zmm = ymm && (states & 0xE0) == 0xE0;  // opmask, ZMM 0-15 high halves, ZMM 16-31
    const bool avx = Bit(one.ecx, 28);
    const bool bmi1 = Bit(seven.ebx, 3), avx2 = Bit(seven.ebx, 5), bmi2 = Bit(seven.ebx, 8);
    const bool lzcnt = Bit(extended.ecx, 5);
    // LZCNT matters especially: older processors run its encoding as BSR, giving wrong counts
    // without a fault.
    cpu.avx2 = ymm && avx && avx2 && bmi1 && bmi2 && lzcnt;
    const bool f = Bit(seven.ebx, 16), bw = Bit(seven.ebx, 30), vl = Bit(seven.ebx, 31);
    const bool vbmi2 = Bit(seven.ecx, 6);
    // Building on cpu.avx2 means avx512 is never set alone.
    cpu.avx512 = cpu.avx2 && zmm && f && bw && vl && vbmi2;
    return cpu;
}
#else
CpuFeatures DetectCpuFeatures() { return CpuFeatures{}; }
#endif

bool Supports(const CpuFeatures& cpu, InstructionSet set)
{
    switch (set) {
    case InstructionSet::Baseline: return true;
    case InstructionSet::Avx2: return cpu.avx2;
    case InstructionSet::Avx512: return cpu.avx512;
    }
    // Reached only by a value outside the enumerators, which counts as unsupported.
    return false;
}

const char* NameOf(InstructionSet set)
{
    switch (set) {
    case InstructionSet::Baseline: return "baseline";
    case InstructionSet::Avx2: return "avx2";
    case InstructionSet::Avx512: return "avx512";
    }
    return "?";
}

}  // namespace COMPRESS
}  // namespace QUOR
