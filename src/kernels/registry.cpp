#include "registry.h"

#include <iterator>

namespace QUOR {
namespace COMPRESS {

namespace {

// ---- The segment choice's cost models ----------------------------------
//
// Picoseconds a value, cold, as the shape sweep (bench/sweep) measured each
// role's kernel forced on an AMD EPYC with AVX-512, as a function of what
// the last segment showed: its mean code length m (in sixteenths of a bit
// here) and how often neighbouring codes changed length. Only their order
// matters: the decoder runs the role whose model is cheapest, so a model
// need only be right where it competes.
constexpr std::uint64_t Sixteenths(const SegmentSummary& s) { return s.bits * 16 / s.values; }

std::uint32_t NeverCost(const SegmentSummary&) { return kNever; }

// Short codes: a look-up of the next 12 bits takes a run of 1-bit codes or
// two short codes at once, so its cost grows with the mean length; beyond
// about 10 bits every code takes its computed path. Codes of varied lengths
// cost it more: a pair is taken only when both fit the look-up.
std::uint32_t ShortCodesCost(const SegmentSummary& s)
{
    const std::uint64_t m = Sixteenths(s);
    if (m > 10 * 16) return 3600;
    return static_cast<std::uint32_t>(150 + 10 * m + 25 * s.changesIn64);
}

// Medium codes: one code a step, four a refill of the window: steady near
// 1.5 ns while four codes fit a refill, slower beyond.
std::uint32_t MediumCodesCost(const SegmentSummary& s)
{
    const std::uint64_t m = Sixteenths(s);
    return m <= 10 * 16 + 8 ? 1500 : static_cast<std::uint32_t>(2500 + 5 * (m - 10 * 16));
}

// Mixed codes: one code a step, two a refill: a little slower than the
// medium kernel on short codes, the fastest on long varied ones.
std::uint32_t MixedCodesCost(const SegmentSummary& s)
{
    return static_cast<std::uint32_t>(1550 + 40 * Sixteenths(s) / 16);
}

// Steady codes: a segment whose codes all had one length (steady_code_loop.h)
// goes many codes a step, fastest of all; a segment of varied lengths would
// go a code at a time, slower than in the kernels made for it.
std::uint32_t SteadyCodesCost(const SegmentSummary& s)
{
    if (!s.steady) return kNever;
    return Sixteenths(s) > 25 * 16 ? 700 : 400;
}

// The rows in the order of DecodeRole.
const DecodeRoleInfo kDecodeRoles[] = {
    {DecodeRole::Careful, "careful", &NeverCost},
    {DecodeRole::ShortCodes, "short", &ShortCodesCost},
    {DecodeRole::MediumCodes, "medium", &MediumCodesCost},
    {DecodeRole::MixedCodes, "mixed", &MixedCodesCost},
    {DecodeRole::SteadyCodes, "steady", &SteadyCodesCost},
};
static_assert(std::size(kDecodeRoles) == kDecodeRoleCount, "a row for every role");

// ---- The kernels -------------------------------------------------------
//
// The baseline first, then wider instruction sets: the choice takes the
// last row of a role that the CPU supports.
const DecodeKernelInfo kDecodeKernels[] = {
    {"careful", DecodeRole::Careful, InstructionSet::Baseline, &DecodeCarefully},
    {"short-codes", DecodeRole::ShortCodes, InstructionSet::Baseline, &DecodeShortCodes},
    {"medium-codes", DecodeRole::MediumCodes, InstructionSet::Baseline, &DecodeMediumCodes},
    {"mixed-codes", DecodeRole::MixedCodes, InstructionSet::Baseline, &DecodeMixedCodes},
    {"steady-codes", DecodeRole::SteadyCodes, InstructionSet::Baseline, &DecodeSteadyCodes},
    // Kernels for wider instruction sets, each under its QUOR_KERNELS_<SET>
    // macro.
#if defined(QUOR_KERNELS_AVX2)
    {"steady-codes-avx2", DecodeRole::SteadyCodes, InstructionSet::Avx2, &DecodeSteadyCodesAvx2},
#endif
#if defined(QUOR_KERNELS_AVX512)
    {"steady-codes-avx512", DecodeRole::SteadyCodes, InstructionSet::Avx512, &DecodeSteadyCodesAvx512},
#endif
};

const EncodeKernelInfo kEncodeKernels[] = {
    {"small-codes", InstructionSet::Baseline, &EncodeSmallCodes},
#if defined(QUOR_KERNELS_AVX2)
    {"small-codes-avx2", InstructionSet::Avx2, &EncodeSmallCodesAvx2},
#endif
#if defined(QUOR_KERNELS_AVX512)
    {"small-codes-avx512", InstructionSet::Avx512, &EncodeSmallCodesAvx512},
#endif
};

}  // namespace

const DecodeRoleInfo& RoleInfo(DecodeRole role) { return kDecodeRoles[static_cast<std::size_t>(role)]; }
const char* NameOf(DecodeRole role) { return RoleInfo(role).name; }

DecodeRole ChooseSegmentRole(const SegmentSummary& last)
{
    DecodeRole best = kFirstSegmentRole;
    std::uint32_t bestCost = kNever;
    for (const DecodeRoleInfo& r : kDecodeRoles) {
        const std::uint32_t cost = r.cost(last);
        if (cost < bestCost) best = r.role, bestCost = cost;
    }
    return best;
}

const DecodeKernelInfo* DecodeKernelList::begin() const { return std::begin(kDecodeKernels); }
const DecodeKernelInfo* DecodeKernelList::end() const { return std::end(kDecodeKernels); }
const EncodeKernelInfo* EncodeKernelList::begin() const { return std::begin(kEncodeKernels); }
const EncodeKernelInfo* EncodeKernelList::end() const { return std::end(kEncodeKernels); }
DecodeKernelList AllDecodeKernels() { return {}; }
EncodeKernelList AllEncodeKernels() { return {}; }

KernelChoice ChooseKernels(const CpuFeatures& cpu)
{
    KernelChoice choice{};
    for (const DecodeKernelInfo& k : kDecodeKernels)
        if (Supports(cpu, k.set)) choice.decode[static_cast<std::size_t>(k.role)] = k.run;
    for (const EncodeKernelInfo& k : kEncodeKernels)
        if (Supports(cpu, k.set)) choice.encode = k.run;
    return choice;
}

const KernelChoice& KernelsForThisCpu()
{
    static const KernelChoice choice = ChooseKernels(DetectCpuFeatures());
    return choice;
}

}  // namespace COMPRESS
}  // namespace QUOR
