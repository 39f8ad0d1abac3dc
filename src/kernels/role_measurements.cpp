#include "role_measurements.h"

namespace QUOR {
namespace COMPRESS {

namespace {

constexpr std::uint64_t kOne = 1024;
constexpr std::uint64_t kNone = ~std::uint64_t(0);

std::uint64_t Clamp(std::uint64_t v, std::uint64_t low, std::uint64_t high)
{
    return v < low ? low : v > high ? high : v;
}

// Segments from one trial to the next, after `count` of them (a role's
// trials, or a form's that found it no cheaper): few at first, then
// kTimedTrialAfter, twice as many each time, up to sixteen times.
std::uint32_t TrialSpacing(std::uint32_t count)
{
    return count < 2 ? RoleMeasurements::kUntimedTrialAfter << count
                     : RoleMeasurements::kTimedTrialAfter << (count < 4 ? count : 4);
}

}  // namespace

RoleMeasurements::Choice RoleMeasurements::Choose(const SegmentSummary& last)
{
    // Measurements hold for the shape of codes they were taken on.
    const std::uint64_t mean = last.bits * 16 / last.values;
    if (mean + kShapeChange < shape_ || shape_ + kShapeChange < mean) {
        const Forms forms = forms_;
        *this = RoleMeasurements();
        forms_ = forms;
    }
    if (stable_ < 0xFFFF) ++stable_;
    shape_ = mean;
    // Each role's cost by model times ratio, and by its model alone, which
    // a role timed once is tried by.
    std::uint64_t cost[kDecodeRoleCount], modelCost[kDecodeRoleCount];
    DecodeRole best = kFirstSegmentRole;
    std::uint64_t bestCost = kNone;
    for (std::size_t i = 0; i < kDecodeRoleCount; ++i) {
        const DecodeRoleInfo& r = RoleInfo(static_cast<DecodeRole>(i));
        const std::uint32_t model = r.cost(last);
        cost[i] = modelCost[i] = kNone;
        if (model == kNever || (last.stoppedEarly && r.role == last.role)) continue;
        modelCost[i] = std::uint64_t(model) * kOne;
        const bool measured = r.role != incumbent_ && timed_[i] != 0;
        cost[i] = measured ? std::uint64_t(model) * ratio_[i] : modelCost[i];
        if (cost[i] < bestCost && !barred_[i]) best = r.role, bestCost = cost[i];
    }
    // A role whose kernel gave up its last segment is chosen again before a
    // trial it ran to its end only where it costs less than half the best
    // other (the steady kernel, which gives up where runs break, against
    // one that takes a code a step), or where every role is so barred.
    for (std::size_t i = 0; i < kDecodeRoleCount; ++i)
        if (barred_[i] && cost[i] != kNone && (bestCost == kNone || cost[i] < bestCost / 2))
            best = static_cast<DecodeRole>(i), bestCost = cost[i];
    if (bestCost == kNone) return {kFirstSegmentRole, false, false};
    const std::size_t held = Index(incumbent_);
    // Nor for a measured role before two trials in a row found it cheaper
    // by that margin: one trial that met a slow stretch of the incumbent's
    // moved the choice to a kernel a tenth slower for segments on end.
    const bool unconfirmed = best != incumbent_ && timed_[Index(best)] != 0 && wins_[Index(best)] < kWinsToSwitch;
    if (incumbent_ != DecodeRole::Careful && cost[held] != kNone &&
        (cost[held] <= bestCost + bestCost / kOne * kSwitchMargin || (!barred_[held] && unconfirmed)))
        best = incumbent_, bestCost = cost[held];
    if (best != incumbent_) {
        // The ratios by the new incumbent: the old one's, measured in every
        // segment it ran, is the new one's inverse.
        const std::size_t b = Index(best);
        const std::uint64_t by = timed_[b] != 0 && incumbent_ != DecodeRole::Careful ? ratio_[b] : kOne;
        DivideRatios(by);
        if (incumbent_ != DecodeRole::Careful && timed_[b] != 0) {
            ratio_[held] = static_cast<std::uint32_t>(Clamp(kOne * kOne / by, 1, 0xFFFFFFFFu));
            if (timed_[held] == 0) timed_[held] = 1;
        }
        timed_[b] = 0;
        incumbent_ = best;
        recent_ = 0;
    }
    ++sinceTrial_;
    // The other roles within reach of the best, by model times ratio or,
    // timed less than twice, by the less of that and the model alone. The
    // next segment is timed only where there is one: the clock's reads cost
    // a decoding whose caches were swept a microsecond or two, a share of
    // the fastest streams' time. A trial goes to the cheapest whose turn has
    // come.
    const bool mayTry = recentFresh_ && stable_ >= kStableBeforeTrials;
    timeNext_ = false;
    DecodeRole trial = best;
    std::uint64_t trialCost = kNone;
    for (std::size_t i = 0; i < kDecodeRoleCount; ++i) {
        if (static_cast<DecodeRole>(i) == best || cost[i] == kNone) continue;
        const std::uint32_t times = timed_[i];
        const std::uint64_t c = times < 2 && modelCost[i] < cost[i] ? modelCost[i] : cost[i];
        if (c > bestCost / kOne * kReach) continue;
        timeNext_ = true;
        const std::uint32_t stops = stops_[i] < 4 ? stops_[i] : 4;
        const std::uint32_t spacing = TrialSpacing(times) << (2 * stops);
        if (mayTry && sinceTrial_ >= spacing && c < trialCost) trial = static_cast<DecodeRole>(i), trialCost = c;
    }
    if (trial != best) {
        sinceTrial_ = 0;
        trial_ = trial;
        timeNext_ = true;
        return {trial, true, forms_.oneWalk[Index(trial)]};
    }
    const std::size_t b = Index(best);
    if (!RoleInfo(best).walks) return {best, false, false};
    // Where the role's kernels walk, its segments are timed, and now and
    // then one runs in the other form: 2 and 4 segments after the last trial
    // while fewer than two trials in a row have found the other form no
    // cheaper, then 32, 64 and 128 (a trial that found it cheaper is
    // confirmed 2 segments later). Such a trial needs no stretch of one
    // shape before it: it compares the role with itself, and the form it
    // finds is kept where the shape changes (speech, whose loud and quiet
    // parts change the shape every few segments, had none).
    timeNext_ = true;
    if (forms_.since[b] < 0xFFFF) ++forms_.since[b];
    if (recentFresh_ && forms_.since[b] >= TrialSpacing(forms_.losses[b])) {
        forms_.since[b] = 0;
        formTrial_ = true;
        return {best, true, !forms_.oneWalk[b]};
    }
    return {best, false, forms_.oneWalk[b]};
}

void RoleMeasurements::Record(const SegmentSummary& last, bool timed, std::uint32_t timedValues, std::uint64_t nanoseconds)
{
    const bool trial = last.role == trial_;
    const bool formTrial = formTrial_;
    // A trial of the incumbent's other form waits for its next segment.
    const std::uint64_t pending = last.role == pendingRole_ ? pendingForm_ : 0, pendingBefore = pendingBefore_;
    trial_ = DecodeRole::Careful;
    formTrial_ = false;
    pendingForm_ = 0;
    recentFresh_ = false;
    const std::size_t i = Index(last.role);
    if (last.stoppedEarly) {
        // The kernel gave up: the codes turned against it (the medium one
        // where codes too long for four a refill keep coming). Its trials
        // come four times further apart with each stop, and a trial's time,
        // which holds the stop's, counts where it took enough codes to
        // tell. Counted as nothing, it was tried every other segment, and
        // where the models ranked it first, the segment after each stop
        // went to another such kernel, to stop in turn. Nor is it chosen
        // again before a trial of it runs to its end: the medium kernel,
        // fast in a trial until it gave up, was chosen again and again, to
        // give up each time (a 16-bit code in ten among 9-bit ones, warm,
        // 18% slower).
        if (stops_[i] < 0xFFFF) ++stops_[i];
        barred_[i] = true;
        if (!trial || !timed || timedValues < kTimedValues / 2) return;
    } else {
        if (trial) barred_[i] = false;
        if (!timed || timedValues < kTimedValues) return;
    }
    const std::uint32_t model = RoleInfo(last.role).cost(last);
    if (model == kNever || model == 0) return;
    // The segment's picoseconds a value over the model's, in 1024ths.
    const std::uint64_t sample = nanoseconds * 1000 * kOne / (std::uint64_t(timedValues) * model) + 1;
    if (formTrial) {
        // Judged at the incumbent's next segment, against the mean of the
        // segments either side of it.
        if (last.role == incumbent_ && lastSample_ != 0) {
            pendingForm_ = sample;
            pendingBefore_ = lastSample_;
            pendingRole_ = last.role;
        }
        return;
    }
    if (last.role == incumbent_ && !trial) {
        // Half the way to each segment's, by at most a quarter more: one
        // segment far slower (the thread preempted) moves it an eighth.
        recent_ = recent_ == 0 ? sample : (recent_ + Clamp(sample, recent_ / 2, recent_ * 5 / 4)) / 2;
        recentFresh_ = true;
        lastSample_ = sample;
        // Where one of the two took far longer than the other (a cold
        // call's first segment, the thread preempted), their mean says more
        // of that than of the form, and the trial is dropped: two such in a
        // row, on either side of one slow segment, took walks with steps up
        // to 8 back to two walks, some 13% slower, for the rest of the
        // handle's decodings.
        const std::uint64_t low = pendingBefore < sample ? pendingBefore : sample;
        const std::uint64_t high = pendingBefore < sample ? sample : pendingBefore;
        if (pending != 0 && high * 4 <= low * 5) JudgeForm(i, pending * 2 * kOne / (pendingBefore + sample));
        return;
    }
    if (!trial || recent_ == 0) return;
    // The trial's ratio to the incumbent's segments just before it. A
    // role's second trial keeps the less of its two (one may have met what
    // the incumbent's segments did not), later ones replace it, by at most
    // half or twice.
    const std::uint64_t ratio = Clamp(sample * kOne / recent_, kOne / 16, kOne * 16);
    const std::uint32_t incumbentModel = RoleInfo(incumbent_).cost(last);
    const bool cheaper = incumbentModel != kNever &&
                         std::uint64_t(model) * ratio / kOne * (kOne + kSwitchMargin) < std::uint64_t(incumbentModel) * kOne;
    wins_[i] = cheaper ? wins_[i] + 1 : 0;
    std::uint64_t kept = ratio;
    if (timed_[i] == 1 && ratio_[i] < ratio) kept = ratio_[i];
    if (timed_[i] >= 2) kept = Clamp(ratio, ratio_[i] / 2, std::uint64_t(ratio_[i]) * 2);
    ratio_[i] = static_cast<std::uint32_t>(kept > 0 ? kept : 1);
    if (timed_[i] < 0xFFFF) ++timed_[i];
}

void RoleMeasurements::JudgeForm(std::size_t i, std::uint64_t ratio)
{
    // The other form's time over this one's. Where it wins kWinsToSwitch
    // trials in a row by kFormMargin, the incumbent runs in it, and its
    // recent times and the other roles' ratios to it move with it.
    ratio = Clamp(ratio, kOne / 16, kOne * 16);
    const bool cheaper = ratio * (kOne + kFormMargin) < kOne * kOne;
    forms_.wins[i] = cheaper ? forms_.wins[i] + 1 : 0;
    forms_.losses[i] = cheaper ? 0 : forms_.losses[i] < 0xFFFF ? forms_.losses[i] + 1 : 0xFFFF;
    if (forms_.wins[i] < kWinsToSwitch) return;
    forms_.oneWalk[i] = !forms_.oneWalk[i];
    forms_.wins[i] = 0;
    forms_.losses[i] = 0;
    forms_.found[i] = true;
    recent_ = recent_ * ratio / kOne + 1;
    lastSample_ = lastSample_ * ratio / kOne + 1;
    DivideRatios(ratio);
    // The other walking roles whose own trials have found nothing of their
    // forms yet take this one: the processor decides, and a role's trials
    // run in its form. Left in the other form, a role the models rank
    // second was timed in it against the incumbent's faster one and never
    // chosen (walks with steps up to 16: the mixed kernel with one walk at
    // 1.12 to 1.21 times the medium kernel's time with one walk, which its
    // trials ran with two). Its ratio is taken to move as the incumbent's
    // did.
    for (std::size_t j = 0; j < kDecodeRoleCount; ++j) {
        if (j == i || !RoleInfo(static_cast<DecodeRole>(j)).walks || forms_.found[j] || forms_.losses[j] != 0) continue;
        if (forms_.oneWalk[j] == forms_.oneWalk[i]) continue;
        forms_.oneWalk[j] = forms_.oneWalk[i];
        forms_.wins[j] = 0;
        if (timed_[j] != 0) ratio_[j] = static_cast<std::uint32_t>(Clamp(ratio_[j] * ratio / kOne, 1, 0xFFFFFFFFu));
    }
}

void RoleMeasurements::DivideRatios(std::uint64_t by)
{
    for (std::size_t i = 0; i < kDecodeRoleCount; ++i)
        if (timed_[i] != 0) ratio_[i] = static_cast<std::uint32_t>(Clamp(ratio_[i] * kOne / by, 1, 0xFFFFFFFFu));
}

}  // namespace COMPRESS
}  // namespace QUOR
