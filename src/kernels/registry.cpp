#include "registry.h"

#include <iterator>

namespace QUOR {
namespace COMPRESS {

namespace {

// The baseline first, then wider instruction sets: the choice takes the
// last row of a role that the CPU supports.
const DecodeKernelInfo kDecodeKernels[] = {
    {"careful", DecodeRole::Careful, InstructionSet::Baseline, &DecodeCarefully},
    {"short-codes", DecodeRole::ShortCodes, InstructionSet::Baseline, &DecodeShortCodes},
    {"medium-codes", DecodeRole::MediumCodes, InstructionSet::Baseline, &DecodeMediumCodes},
    {"mixed-codes", DecodeRole::MixedCodes, InstructionSet::Baseline, &DecodeMixedCodes},
    // Kernels for wider instruction sets go here, each under its
    // QUOR_KERNELS_<SET> macro.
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

DecodeKernel Choose(const CpuFeatures& cpu, DecodeRole role)
{
    DecodeKernel chosen = nullptr;
    for (const DecodeKernelInfo& k : kDecodeKernels)
        if (k.role == role && Supports(cpu, k.set)) chosen = k.run;
    return chosen;
}

}  // namespace

const DecodeKernelInfo* DecodeKernelList::begin() const { return std::begin(kDecodeKernels); }
const DecodeKernelInfo* DecodeKernelList::end() const { return std::end(kDecodeKernels); }
const EncodeKernelInfo* EncodeKernelList::begin() const { return std::begin(kEncodeKernels); }
const EncodeKernelInfo* EncodeKernelList::end() const { return std::end(kEncodeKernels); }
const char* NameOf(DecodeRole role)
{
    switch (role) {
    case DecodeRole::Careful: return "careful";
    case DecodeRole::ShortCodes: return "short";
    case DecodeRole::MediumCodes: return "medium";
    case DecodeRole::MixedCodes: return "mixed";
    }
    return "?";
}

DecodeKernelList AllDecodeKernels() { return {}; }
EncodeKernelList AllEncodeKernels() { return {}; }

KernelChoice ChooseKernels(const CpuFeatures& cpu)
{
    KernelChoice choice{Choose(cpu, DecodeRole::ShortCodes), Choose(cpu, DecodeRole::MediumCodes),
                        Choose(cpu, DecodeRole::MixedCodes), nullptr};
    for (const EncodeKernelInfo& k : kEncodeKernels)
        if (Supports(cpu, k.set)) choice.encode = k.run;
    return choice;
}

DecodeKernel DecodeKernelFor(const KernelChoice& choice, DecodeRole role)
{
    switch (role) {
    case DecodeRole::Careful: return &DecodeCarefully;
    case DecodeRole::ShortCodes: return choice.shortCodes;
    case DecodeRole::MediumCodes: return choice.mediumCodes;
    case DecodeRole::MixedCodes: return choice.mixedCodes;
    }
    return nullptr;
}

const KernelChoice& KernelsForThisCpu()
{
    static const KernelChoice choice = ChooseKernels(DetectCpuFeatures());
    return choice;
}

}  // namespace COMPRESS
}  // namespace QUOR
