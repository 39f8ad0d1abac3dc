#include "role_measurements.h"

namespace QUOR {
namespace COMPRESS {

namespace {

// A scale, once timed, moves a quarter of the way to each new segment's,
// or the whole way to a trial's. One segment's may be far off: the thread
// preempted, or the caches taken by another process. A role's first
// segment tells a scale of at most four times and at least a quarter of
// the last role's; after that, one segment tells at most a quarter more
// than the scale, and at least half of it: a segment that took far longer
// moves the scale of the role that runs by a sixteenth at most, so that
// one such segment does not keep the best role out.
constexpr std::uint64_t kOne = 1024;

std::uint64_t Clamp(std::uint64_t v, std::uint64_t low, std::uint64_t high)
{
    return v < low ? low : v > high ? high : v;
}

}  // namespace

RoleMeasurements::Choice RoleMeasurements::Choose(const SegmentSummary& last)
{
    // Measurements hold for the shape of codes they were taken on.
    const std::uint64_t mean = last.bits * 16 / last.values;
    if (mean + kShapeChange < shape_ || shape_ + kShapeChange < mean) *this = RoleMeasurements();
    if (stable_ < 0xFFFF) ++stable_;
    shape_ = mean;
    const std::uint64_t reference = timed_[Index(lastTimed_)] ? scale_[Index(lastTimed_)] : kOne;
    constexpr std::uint64_t kNone = ~std::uint64_t(0);
    std::uint64_t cost[kDecodeRoleCount];
    DecodeRole best = kFirstSegmentRole;
    std::uint64_t bestCost = kNone;
    for (std::size_t i = 0; i < kDecodeRoleCount; ++i) {
        const DecodeRoleInfo& r = RoleInfo(static_cast<DecodeRole>(i));
        const std::uint32_t model = r.cost(last);
        cost[i] = kNone;
        if (model == kNever || (last.stoppedEarly && r.role == last.role)) continue;
        cost[i] = std::uint64_t(model) * (timed_[i] ? scale_[i] : reference);
        if (cost[i] < bestCost) best = r.role, bestCost = cost[i];
    }
    if (bestCost == kNone) return {kFirstSegmentRole, false};
    ++sinceTrial_;
    if (timed_[Index(best)] == 0 || stable_ < kStableBeforeTrials) return {best, false};
    // The cheapest of the other roles within reach whose trial is due.
    DecodeRole trial = best;
    std::uint64_t trialCost = kNone;
    for (std::size_t i = 0; i < kDecodeRoleCount; ++i) {
        if (static_cast<DecodeRole>(i) == best || cost[i] == kNone) continue;
        const std::uint32_t times = timed_[i];
        const std::uint32_t stops = stops_[i] < 4 ? stops_[i] : 4;
        const std::uint32_t spacing =
            (times == 0 ? kUntimedTrialAfter : kTimedTrialAfter << (times < 4 ? times : 4)) << (2 * stops);
        if (cost[i] <= bestCost / kOne * kReach && sinceTrial_ >= spacing && cost[i] < trialCost)
            trial = static_cast<DecodeRole>(i), trialCost = cost[i];
    }
    if (trial == best) return {best, false};
    sinceTrial_ = 0;
    trial_ = trial;
    return {trial, true};
}

void RoleMeasurements::Record(const SegmentSummary& last, std::uint64_t nanoseconds)
{
    const bool trial = last.role == trial_;
    trial_ = DecodeRole::Careful;
    const std::size_t i = Index(last.role);
    const std::uint64_t reference = timed_[Index(lastTimed_)] ? scale_[Index(lastTimed_)] : kOne;
    if (last.stoppedEarly) {
        // The kernel gave up: the codes turned against it (the medium one
        // where codes too long for four a refill keep coming). Its trials
        // come four times further apart with each stop, and its time,
        // which holds the stop's, counts where it took enough codes to
        // tell. Counted as nothing, it was tried every other segment, and
        // where the models ranked it first, the segment after each stop
        // went to another such kernel, to stop in turn.
        if (stops_[i] < 0xFFFF) ++stops_[i];
        if (last.values < kTimedValues / 2) return;
    } else if (last.values < kTimedValues) {
        return;
    }
    const std::uint32_t model = RoleInfo(last.role).cost(last);
    if (model == kNever || model == 0) return;
    // The segment's picoseconds a value over the model's, in 1024ths.
    std::uint64_t sample = nanoseconds * 1000 * kOne / (std::uint64_t(last.values) * model);
    if (timed_[i] == 0 && timed_[Index(lastTimed_)] != 0) sample = Clamp(sample, reference / 4, reference * 4);
    if (!last.stoppedEarly) lastTimed_ = last.role;
    if (timed_[i] == 0) {
        scale_[i] = static_cast<std::uint32_t>(Clamp(sample, 1, 0xFFFFFFFFu));
    } else {
        sample = Clamp(sample, scale_[i] / 2, std::uint64_t(scale_[i]) * 5 / 4);
        const std::uint64_t moved = trial ? sample : (3 * std::uint64_t(scale_[i]) + sample) / 4;
        scale_[i] = static_cast<std::uint32_t>(moved > 0 ? moved : 1);
    }
    if (timed_[i] < 0xFFFF) ++timed_[i];
}

}  // namespace COMPRESS
}  // namespace QUOR
