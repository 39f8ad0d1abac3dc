#include "registry.h"

#include <iterator>

namespace QUOR {
namespace COMPRESS {

namespace {

// ---- The segment choice's cost models ----------------------------------
//
// Picoseconds a value, cold, as the shape sweep (bench/sweep) measured each
// role's kernel forced on an AMD EPYC with AVX-512, as a function of what
// the last segment showed: its mean code length m and its sample of codes
// (SegmentSummary). Only their order matters: the decoder runs the role
// whose model is cheapest, so a model need only be right where it competes.
// Each is O(1).
constexpr std::uint32_t Sixteenths(const SegmentSummary& s)
{
    return static_cast<std::uint32_t>(s.bits * 16 / s.values);
}

std::uint32_t NeverCost(const SegmentSummary&) { return kNever; }

// The kernels that take two codes or more a refill of the window pay for
// each raw code among shorter ones: the test whether the next code fits
// what is left goes one way or the other with the codes, and is
// mispredicted about twice a raw code, some 10 ns in all.
std::uint32_t RawCodesCost(const SegmentSummary& s) { return 10000 * s.rawIn1024 / 1024; }

// Short codes: a look-up of the next 12 bits takes a run of twelve 1-bit
// codes at once, 0.25 ns a value; codes of any other kind go one or two a
// step, near 1.65 ns a value, and where lengths change often the pairs get
// rarer. Beyond about 10 bits every code takes its computed path.
std::uint32_t ShortCodesCost(const SegmentSummary& s)
{
    if (Sixteenths(s) > 10 * 16) return 3600;
    return 250 + 1400 * (64 - s.onesIn64) / 64 + 30 * s.changesIn64 + RawCodesCost(s);
}

// Medium codes: one code a step, four a refill of the window: near 1.5 ns
// while four codes fit a refill (up to 11 bits), slower beyond. Up to 11
// bits it was as fast as the mixed kernel or faster on every shape of the
// sweep, 1-bit codes among them or not, but where longer codes come among
// the shorter ones: two 16-bit codes in four with two of 9 bits do not fit,
// and a pass that refills early costs a misprediction (after 32 in a call
// the kernel gives the segment up). A 16-bit code in ten among 9-bit ones
// (a mean of 9.7 bits) took it 15% longer than the mixed kernel; a 13-bit
// code in eight among 7 to 11 bits (walks with steps up to 128) as long;
// ids 100 apart (11.2 bits, a third of them 13 and 16 bits) 1.7 times as
// long. Hence the squares of the bits past a quarter of a refill.
std::uint32_t MediumCodesCost(const SegmentSummary& s)
{
    const std::uint32_t m = Sixteenths(s);
    const std::uint32_t past = 150 * s.pastQuarterSquaresIn64 / 64;
    if (m <= 11 * 16) return 1500 + past + RawCodesCost(s);
    return 1500 + 250 * (m - 11 * 16) / 16 + past + RawCodesCost(s);
}

// Mixed codes: one code a step, two a refill: the fastest on varied codes
// longer than 11 bits, 1.65 to 1.75 ns a value whatever their length up to
// 20 bits (the longest but raw ones: every class alone, clocks, walks and
// ids of every mean between 7 and 20 bits), slower for each raw code.
std::uint32_t MixedCodesCost(const SegmentSummary& s) { return 1650 + RawCodesCost(s); }

// Steady codes: codes of one length go many a step (0.25 ns a value with
// AVX-512, a little more for raw codes); each code of another length breaks
// the run twice, at about 20 ns a break. The share of such codes is the
// sample's or what the bits of the segment beyond its codes at the common
// length allow (each such code at least as far off as the table's nearest
// other length), whichever is more. A sample with codes of other lengths
// among every sixteen would not pay.
std::uint32_t SteadyCodesCost(const SegmentSummary& s)
{
    if (s.commonIn64 < 60) return kNever;
    const std::uint64_t atCommon = std::uint64_t(s.values) * s.commonLength;
    const std::uint64_t excess = s.bits > atCommon ? s.bits - atCommon : atCommon - s.bits;
    // Codes of another length in 1024: the sample's share, or where the
    // segment's bits allow more, that many (each at least otherLengthGap
    // bits off: 2 between the built-in table's classes of 7 to 20 bits, 6
    // from its 1-bit code, whose neighbours are all longer). A sample of 64
    // holds one such code or none as often as not where they are one in 17
    // (the 1-bit codes of a walk), and the bits then tell.
    const std::uint64_t sampled = 16 * (64 - s.commonIn64);
    const std::uint64_t byBits = excess * 1024 / (std::uint64_t(s.otherLengthGap) * s.values);
    const std::uint64_t odd = sampled > byBits ? sampled : byBits;
    if (odd >= 1024) return kNever;
    const std::uint32_t base = s.commonLength == 1 ? 200 : s.commonLength > 25 ? 450 : 300;
    return base + static_cast<std::uint32_t>(2 * 20000 * odd / 1024);
}

// Long codes: one code a refill, no branch that depends on the codes: about
// 2 ns a value whatever the mix, slower than the medium and mixed kernels
// where codes are short, faster where raw codes come among others.
std::uint32_t LongCodesCost(const SegmentSummary&) { return 2000; }

// Kernels that take a code a step end their segments after this many codes
// as well: 32 KiB of codes of 2 or 3 bits are 90 to 130 thousand of them,
// and where a stretch of such codes follows one of long codes (an image's
// flat rows after its edges), the whole segment went at a code a step. At
// 1.5 ns or more a code, a segment's summary and start still cost under 2%.
constexpr std::uint32_t kSlowSegmentValues = 32768;
// The long kernel's segments end by that count, not by their bytes:
// 32768 codes of up to 40 bits fit this many. At 32 KiB, a segment of raw
// codes among others held some 7000 codes, and each start cost the kernel's
// two walks their first meeting and a turn alone at the segment's end: raw
// mixtures and wide walks decoded 5 to 7% slower than the kernel forced on
// the whole stream, the real image (whose edges go to the long kernel)
// 11%. A longer count for it (65536) made the image 20% slower again: its
// segments ran on into the flat rows after the edges. The medium and mixed
// kernels keep 32 KiB, some 13 to 30 thousand of their codes: where varied
// codes turn into zeros, a segment that ends by its count alone holds few
// of the zeros, and its sample sends the next segment, zeros all, to the
// same kernel.
constexpr std::uint32_t kLongSegmentBytes = 160 * 1024;

// The rows in the order of DecodeRole. A segment costs the decoder a
// summary and a kernel a start, under a microsecond: 32 KiB of stream make
// that one or two hundredths of the segment's time (8 KiB made it 4 to 8),
// yet follow a change of shape within some 20 thousand values. Steady
// segments are longer still: their kernel checks every code, goes on a code
// at a time where a run breaks, and stops by itself where runs stay short.
const DecodeRoleInfo kDecodeRoles[] = {
    {DecodeRole::Careful, "careful", &NeverCost, 32768, 1 << 20, false},
    {DecodeRole::ShortCodes, "short", &ShortCodesCost, 32768, 1 << 20, false},
    {DecodeRole::MediumCodes, "medium", &MediumCodesCost, 32768, kSlowSegmentValues, true},
    {DecodeRole::MixedCodes, "mixed", &MixedCodesCost, 32768, kSlowSegmentValues, true},
    {DecodeRole::SteadyCodes, "steady", &SteadyCodesCost, 1 << 20, 1 << 20, false},
    {DecodeRole::LongCodes, "long", &LongCodesCost, kLongSegmentBytes, kSlowSegmentValues, true},
};
static_assert(std::size(kDecodeRoles) == kDecodeRoleCount, "a row for every role");

// ---- The kernels -------------------------------------------------------
//
// The baseline first, then wider instruction sets: the choice takes the
// last row of a role that the CPU supports.
const DecodeKernelInfo kDecodeKernels[] = {
    {"careful", DecodeRole::Careful, InstructionSet::Baseline, &DecodeCarefully, false},
    {"short-codes", DecodeRole::ShortCodes, InstructionSet::Baseline, &DecodeShortCodes, false},
    {"medium-codes", DecodeRole::MediumCodes, InstructionSet::Baseline, &DecodeMediumCodes, false},
    {"mixed-codes", DecodeRole::MixedCodes, InstructionSet::Baseline, &DecodeMixedCodes, false},
    {"steady-codes", DecodeRole::SteadyCodes, InstructionSet::Baseline, &DecodeSteadyCodes, false},
    {"long-codes", DecodeRole::LongCodes, InstructionSet::Baseline, &DecodeLongCodes, false},
    {"medium-codes-one-walk", DecodeRole::MediumCodes, InstructionSet::Baseline, &DecodeMediumCodesOneWalk, true},
    {"mixed-codes-one-walk", DecodeRole::MixedCodes, InstructionSet::Baseline, &DecodeMixedCodesOneWalk, true},
    {"long-codes-one-walk", DecodeRole::LongCodes, InstructionSet::Baseline, &DecodeLongCodesOneWalk, true},
    // Kernels for wider instruction sets, each under its QUOR_KERNELS_<SET>
    // macro.
#if defined(QUOR_KERNELS_AVX2)
    {"steady-codes-avx2", DecodeRole::SteadyCodes, InstructionSet::Avx2, &DecodeSteadyCodesAvx2, false},
    {"medium-codes-avx2", DecodeRole::MediumCodes, InstructionSet::Avx2, &DecodeMediumCodesAvx2, false},
    {"mixed-codes-avx2", DecodeRole::MixedCodes, InstructionSet::Avx2, &DecodeMixedCodesAvx2, false},
    {"long-codes-avx2", DecodeRole::LongCodes, InstructionSet::Avx2, &DecodeLongCodesAvx2, false},
    {"medium-codes-avx2-one-walk", DecodeRole::MediumCodes, InstructionSet::Avx2, &DecodeMediumCodesAvx2OneWalk, true},
    {"mixed-codes-avx2-one-walk", DecodeRole::MixedCodes, InstructionSet::Avx2, &DecodeMixedCodesAvx2OneWalk, true},
    {"long-codes-avx2-one-walk", DecodeRole::LongCodes, InstructionSet::Avx2, &DecodeLongCodesAvx2OneWalk, true},
#endif
#if defined(QUOR_KERNELS_AVX512)
    {"steady-codes-avx512", DecodeRole::SteadyCodes, InstructionSet::Avx512, &DecodeSteadyCodesAvx512, false},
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

const DifferencesKernelInfo kDifferencesKernels[] = {
    {"differences", InstructionSet::Baseline, &TakeDifferences},
#if defined(QUOR_KERNELS_AVX2)
    {"differences-avx2", InstructionSet::Avx2, &TakeDifferencesAvx2},
#endif
#if defined(QUOR_KERNELS_AVX512)
    {"differences-avx512", InstructionSet::Avx512, &TakeDifferencesAvx512},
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
        if (last.stoppedEarly && r.role == last.role) continue;
        const std::uint32_t cost = r.cost(last);
        if (cost < bestCost) best = r.role, bestCost = cost;
    }
    return best;
}

const DecodeKernelInfo* DecodeKernelList::begin() const { return std::begin(kDecodeKernels); }
const DecodeKernelInfo* DecodeKernelList::end() const { return std::end(kDecodeKernels); }
const EncodeKernelInfo* EncodeKernelList::begin() const { return std::begin(kEncodeKernels); }
const EncodeKernelInfo* EncodeKernelList::end() const { return std::end(kEncodeKernels); }
const DifferencesKernelInfo* DifferencesKernelList::begin() const { return std::begin(kDifferencesKernels); }
const DifferencesKernelInfo* DifferencesKernelList::end() const { return std::end(kDifferencesKernels); }
DecodeKernelList AllDecodeKernels() { return {}; }
EncodeKernelList AllEncodeKernels() { return {}; }
DifferencesKernelList AllDifferencesKernels() { return {}; }

KernelChoice ChooseKernels(const CpuFeatures& cpu)
{
    KernelChoice choice{};
    for (const DecodeKernelInfo& k : kDecodeKernels)
        if (Supports(cpu, k.set)) (k.oneWalk ? choice.oneWalk : choice.decode)[static_cast<std::size_t>(k.role)] = k.run;
    for (const EncodeKernelInfo& k : kEncodeKernels)
        if (Supports(cpu, k.set)) choice.encode = k.run;
    for (const DifferencesKernelInfo& k : kDifferencesKernels)
        if (Supports(cpu, k.set)) choice.differences = k.run;
    return choice;
}

const KernelChoice& KernelsForThisCpu()
{
    static const KernelChoice choice = ChooseKernels(DetectCpuFeatures());
    return choice;
}

}  // namespace COMPRESS
}  // namespace QUOR
