#include "variable_decoder.h"

#include <algorithm>
#include <chrono>

#include "format/bit_access.h"
#include "format/block_format.h"
#include "kernels/decode_tables.h"
#include "kernels/registry.h"

namespace QUOR {
namespace COMPRESS {

namespace {

// The kernels run a segment of the stream at a time, up to the role's
// segmentBytes of input or its segmentValues codes; what a segment showed
// picks the role of kernel for the next one (ChooseSegmentRole,
// kernels/registry.h).
// The stream's first segment, in the first role whatever the data, is this
// short: long enough for a sample, short enough that a role that suits the
// data badly costs little (an 8 KiB first segment of steady codes in the
// short-code kernel took 6% of a million values' decoding).
constexpr std::uint64_t kFirstSegmentBytes = 512;

// A kernel that stops this many bytes or more before its read limit, with
// slots left, stopped by itself: every kernel reads at most 64 bytes ahead.
constexpr std::uint64_t kNearBounds = 64;

// The lengths of up to kLengthSample of a segment's codes, found from the
// values it wrote (the differences, or their running sums): kSampleSpots
// stretches of consecutive codes spread evenly over the segment, the last
// one at its end, so that the sample speaks for the whole segment and not
// only for its last few codes. A fixed amount of work a segment.
constexpr std::uint32_t kLengthSample = 64;
constexpr std::uint32_t kSampleSpots = 8;
static_assert(kQuarterRefillBits == (kWindowBits - kPrefixPeekBits) / 4, "four such codes fit a refill");

// Raw codes in 1024 that a sample of kSampleSpots stretches of 8 shows, by
// how many of the stretches hold one: where raw codes come one at a time at
// a share p, a stretch of 8 holds one with a chance of 1 - (1 - p)^8, and k
// stretches that hold one tell of p = 1 - (1 - k/8)^(1/8). Raw codes that
// come in bursts (speech at its loudest, an icon's edges) fill one stretch
// and leave the others empty: counted one by one, a burst of five in the
// sample told of a share four times the segment's, and sent the next
// segment to the long-code kernel where the mixed or short-code one was
// faster. The estimate is the count or this, whichever is less.
constexpr std::uint32_t kRawIn1024BySpots[kSampleSpots] = {0, 17, 36, 58, 85, 118, 163, 234};
SegmentSummary Summarise(const DecodeArgs& a, DecodeRole role, std::uint32_t before, std::uint64_t bits)
{
    SegmentSummary s{role, a.written - before, bits, 0, 0, 0, 0, 0, false};
    s.stoppedEarly = a.written < a.writeLimit && (a.bitPosition >> 3) + kNearBounds < a.readLimit;
    // The stream's first code is the first value's difference from 0,
    // most often longer than every code after it (a clock's first reading,
    // an id): counted, it would make a steady stream look broken, and its
    // next segment run in a role that suits it worse.
    if (before == 0 && s.values > 1) {
        s.bits -= a.tables->CodeLengthOf(a.output[0]);
        s.values -= 1;
    }
    // A short segment is sampled whole, a longer one in kSampleSpots
    // stretches of consecutive codes.
    const bool whole = s.values <= kLengthSample;
    const std::uint32_t spots = whole ? 1 : kSampleSpots;
    const std::uint32_t spot = whole ? s.values : kLengthSample / kSampleSpots;
    const std::uint32_t stride = whole ? 0 : (s.values - spot) / (spots - 1);
    // A code has at most 64 bits where the kernels take it at all.
    std::uint8_t ofLength[65] = {};
    std::uint32_t count = 0, pairs = 0, changes = 0, common = 0, raw = 0, spotsWithRaw = 0, pastQuarter = 0;
    for (std::uint32_t k = 0; k < spots; ++k) {
        const std::uint32_t from = a.written - spot - (spots - 1 - k) * stride;
        const std::uint32_t rawBefore = raw;
        std::uint32_t last = 0;
        for (std::uint32_t i = from; i < from + spot; ++i, ++count) {
            const std::uint32_t previous = !a.runningSum ? 0 : i > 0 ? a.output[i - 1] : 0;
            const std::uint32_t length = a.tables->CodeLengthOf(a.output[i] - previous);
            if (i > from) changes += length != last, ++pairs;
            last = length;
            s.onesIn64 += length == 1;
            raw += length > kLongestNotRaw;
            if (length > kQuarterRefillBits && length <= kLongestNotRaw)
                pastQuarter += (length - kQuarterRefillBits) * (length - kQuarterRefillBits);
            const std::uint32_t same = ++ofLength[length < 64 ? length : 64];
            if (same > common) common = same, s.commonLength = length;
        }
        spotsWithRaw += raw != rawBefore;
    }
    // The table's nearest other length to the common one (a few classes).
    std::uint32_t gap = 64;
    for (const std::uint32_t length : a.tables->classBits)
        if (length != s.commonLength)
            gap = std::min(gap, length > s.commonLength ? length - s.commonLength : s.commonLength - length);
    s.otherLengthGap = gap;
    s.changesIn64 = pairs > 0 ? changes * 64 / pairs : 0;
    s.onesIn64 = s.onesIn64 * 64 / count;
    s.commonIn64 = common * 64 / count;
    s.rawIn1024 = raw * 1024 / count;
    s.pastQuarterSquaresIn64 = pastQuarter * 64 / count;
    if (!whole && spotsWithRaw < kSampleSpots && kRawIn1024BySpots[spotsWithRaw] < s.rawIn1024)
        s.rawIn1024 = kRawIn1024BySpots[spotsWithRaw];
    return s;
}

// Runs the fast kernels of the tables a segment at a time, each in the role
// the segment before chose, until none takes the next code. role carries
// the choice from one call to the next, and measured what the segments'
// times told of the roles' cost models (role_measurements.h); without it,
// the models alone choose.
KernelStatus RunSegments(DecodeArgs& a, DecodeRole& role, RoleMeasurements* measured, std::uint64_t* counts)
{
    using Clock = std::chrono::steady_clock;
    bool stalled = false;
    // The summary of the last segment that ran to its bounds. A kernel that
    // stops by itself does so where the codes turned against it, and the
    // few it took before, sampled whole, speak for that turn and not for
    // the stream: the medium kernel stops after some hundred codes at a
    // burst of long ones, and a choice made from them sent the next 32 KiB
    // of speech to the long-code or short-code kernel, at 10% to 130% more
    // than the mixed one. After such a stop the choice goes by the segment
    // before, without the role that stopped, and by the longer mean length.
    SegmentSummary lastWhole{};
    bool haveWhole = false;
    bool trial = false;
    bool oneWalk = measured != nullptr && measured->OneWalk(role);
    for (;;) {
        const std::uint32_t before = a.written;
        const std::uint64_t from = a.bitPosition;
        const std::uint64_t byte = from >> 3;
        const DecodeRoleInfo& info = RoleInfo(role);
        const std::uint32_t values =
            trial && info.segmentValues > RoleMeasurements::kTrialValues ? RoleMeasurements::kTrialValues : info.segmentValues;
        a.writeLimit = a.capacity - a.written > values ? a.written + values : a.capacity;
        const std::uint64_t segmentBytes = a.written == 0 ? kFirstSegmentBytes : info.segmentBytes;
        a.readLimit = a.streamBytes - byte > segmentBytes ? byte + segmentBytes : a.streamBytes;
        const DecodeKernel kernel = DecodeKernelFor(a.tables->kernels, role, oneWalk);
        // A trial's first codes are not timed: they bring its kernel's
        // tables into the caches, which the kernel that ran before had
        // filled with its own (the short-code kernel's look-up is 32 KiB,
        // and a trial that paid for it looked a tenth slower than the
        // kernel runs). Where its kernel stops before their end, the trial
        // ends there.
        std::uint32_t warming = 0;
        bool timedPart = true;
        if (trial && a.writeLimit - a.written > 2 * RoleMeasurements::kWarmingValues) {
            const std::uint32_t limit = a.writeLimit;
            a.writeLimit = a.written + RoleMeasurements::kWarmingValues;
            kernel(a);
            warming = a.written - before;
            timedPart = a.written + 2 >= a.writeLimit;
            if (timedPart) a.writeLimit = limit;
        }
        const bool timing = measured != nullptr && measured->TimesNext();
        const Clock::time_point started = timing ? Clock::now() : Clock::time_point();
        if (timedPart) kernel(a);
        const std::uint32_t n = a.written - before;
        if (counts != nullptr) counts[static_cast<std::size_t>(role)] += n;
        if (n == 0) {
            // Let the first role's kernel try the code this one left; when
            // it takes none either, the careful one does.
            if (stalled || role == kFirstSegmentRole) {
                role = kFirstSegmentRole;
                return KernelStatus::HandOver;
            }
            stalled = true;
            role = kFirstSegmentRole;
            continue;
        }
        stalled = false;
        const Clock::duration took = timing ? Clock::now() - started : Clock::duration::zero();
        SegmentSummary last = Summarise(a, role, before, a.bitPosition - from);
        if (measured != nullptr) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(took).count();
            measured->Record(last, timing, n - warming, ns > 0 ? static_cast<std::uint64_t>(ns) : 0);
        }
        if (!last.stoppedEarly) {
            // A sample of 64 holds raw codes by chance: 0 to 2 as often as
            // not where they are one in sixteen (a walk's steps up to 2^12),
            // which then looked like one in fifty. Two segments' estimates
            // together halve that spread, and follow a change within one
            // segment more.
            if (haveWhole) last.rawIn1024 = (last.rawIn1024 + lastWhole.rawIn1024) / 2;
            lastWhole = last;
            haveWhole = true;
        } else if (haveWhole) {
            // What the stop does tell is that the codes grew longer (the
            // medium kernel stops at codes too long for four a refill): the
            // longer mean of the two, so that a stretch of quiet speech with
            // many 1-bit codes does not send its loud part to the short-code
            // kernel.
            const SegmentSummary stopped = last;
            last = lastWhole;
            last.role = stopped.role;
            last.stoppedEarly = true;
            if (stopped.bits * last.values > last.bits * stopped.values) {
                last.bits = stopped.bits;
                last.values = stopped.values;
            }
        }
        if (measured != nullptr) {
            const RoleMeasurements::Choice choice = measured->Choose(last);
            role = choice.role;
            trial = choice.trial;
            oneWalk = choice.oneWalk;
        } else {
            role = ChooseSegmentRole(last);
        }
    }
}

}  // namespace

VariableDecoder::VariableDecoder(const DetermineCodeAndBase& table)
    : CVLIDecoder(), codeTable(table), tables(DecodeTables::For(codeTable))
{
}

VariableDecoder::~VariableDecoder() = default;

std::uint32_t VariableDecoder::ReadUnary(std::uint32_t limit)
{
    std::uint32_t count = 1;
    while (ReadBit() == 0) {
        if (count == limit) return limit + 1;
        ++count;
    }
    return count;
}

std::uint32_t VariableDecoder::ValueFromPayload(std::uint32_t payload, std::uint32_t base) const
{
    return COMPRESS::ValueFromPayload(payload, base);
}

std::uint32_t VariableDecoder::Decode(std::uint32_t* output, std::uint32_t capacity)
{
    return DecodeAll(output, capacity, false);
}

std::uint32_t VariableDecoder::DecodeRunningSum(std::uint32_t* output, std::uint32_t capacity)
{
    return DecodeAll(output, capacity, true);
}

std::uint32_t VariableDecoder::DecodeAll(std::uint32_t* output, std::uint32_t capacity, bool runningSum)
{
    // From the start of the input: the table header is skipped by its length.
    Reset();
    SkipTableHeader();
    DecodeArgs a{};
    a.stream = bufferStart;
    a.streamBytes = static_cast<std::uint64_t>(bufferEnd - bufferStart);
    a.output = output;
    a.capacity = capacity;
    a.written = 0;
    a.bitPosition = BitPosition();
    a.runningSum = runningSum;
    a.sum = 0;
    a.tables = tables.get();
    DecodeRole role = kFirstSegmentRole;
    for (;;) {
        KernelStatus status;
        if (forced != nullptr) {
            a.readLimit = a.streamBytes;
            a.writeLimit = a.capacity;
            status = forced(a);
        } else {
            status = RunSegments(a, role, measureRoles ? &measured : nullptr, roleCounts);
        }
        if (status == KernelStatus::HandOver) {
            const std::uint32_t before = a.written;
            status = DecodeCarefully(a);
            if (roleCounts != nullptr) roleCounts[static_cast<int>(DecodeRole::Careful)] += a.written - before;
        }
        if (status == KernelStatus::Done) return a.written;
        if (status == KernelStatus::Fault) Fail(a.fault, a.faultBit);
    }
}

std::uint32_t VariableDecoder::DecodeBitwise(std::uint32_t* output, std::uint32_t capacity)
{
    Reset();
    SkipTableHeader();
    const std::uint32_t indexSize = static_cast<std::uint32_t>(codeTable.GetCodeIndex().size());
    std::uint32_t written = 0;
    for (;;) {
        const std::uint64_t codeStart = BitPosition();
        const std::uint32_t prefix = ReadUnary(EndCodeLength);
        if (prefix == EndCodeLength) break;
        if (prefix >= indexSize) Fail(StreamFault::UnknownPrefix, codeStart);
        std::uint32_t width = 0;
        const std::uint32_t base = codeTable.BaseForCode(prefix, width);
        std::uint32_t value = 0;
        if (width >= 32)
            value = ReadBits(32);
        else if (width > 0)
            value = ValueFromPayload(ReadBits(PayloadBits(width)), base);
        if (written == capacity) Fail(StreamFault::TooManyValues, codeStart);
        output[written++] = value;
    }
    return written;
}

}  // namespace COMPRESS
}  // namespace QUOR
