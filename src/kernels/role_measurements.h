// The segment choice corrected by what decoding has measured.
//
// The cost models (registry.cpp) were fitted to the kernels' times on one
// processor, and only their order matters. On another processor the order
// of two roles close in cost can be the other way round: ids 10 apart took
// the short-code kernel 1.17 times the medium one's time on an Intel Xeon,
// and 0.80 times on an AMD EPYC, whose short-code kernel (a look-up a code)
// gains on the kernels that are bound by how many instructions a cycle the
// processor runs. No model of the data alone is right on both. So the
// decoder times its segments and compares the roles by what it measured.
//
// The role chosen last (the incumbent) runs on; now and then another role
// gets a segment (a trial), and what the trial's kernel took against its
// model's cost, over what the incumbent's took against its own in the
// segments just before, is that role's measured cost relative to the
// incumbent's. Only such ratios of segments run one after the other are
// compared: times taken at different moments differ by more than the
// kernels do (a cold call and a warm one, a first decoding's page faults,
// another process on the caches), and scales kept apart for each role let
// a stale one decide. A role not timed yet costs what its model says. The
// choice ranks the roles by model times ratio and moves to another only
// where it is cheaper by kSwitchMargin; the ratios are then taken relative
// to the new incumbent.
//
// A trial goes to the cheapest other role within kReach of the best (a
// role timed less than twice by the less of its measured cost and its
// model's, since one segment may mislead),
// each further from the last: kUntimedTrialAfter segments while it has not
// been timed, then kTimedTrialAfter, twice as many with every time it has
// been timed, up to sixteen times, and four times further for every
// segment in which its kernel gave up. A trial's segment is short
// (kTrialValues), so that a trial of a slower kernel costs little.
//
// The kernels that walk from one code to the next run two walks side by
// side (two_walks.h) or one alone, and which is faster depends on the
// processor, not on the data: two walks took the medium kernel's shapes
// 0.77 to 0.84 of one walk's time on an Intel Xeon, and 1.15 to 1.25
// times it on an AMD EPYC. So the incumbent, where its role's kernels
// walk, now and then runs a trial in the other form, timed against the
// mean of its own segments either side of it (where the codes drift,
// speech from loud to quiet, trials against its recent times alone read
// one walk at 0.85 to 1.24 times two walks' time; where those two differ by
// more than a quarter, the trial is dropped), and after kWinsToSwitch
// trials in a row that found the other form cheaper by kFormMargin it runs
// in that form. What was found of the forms is kept where the shape
// of the codes changes, and a form one role's trials found is taken by the
// other walking roles whose own trials have found nothing yet, so that
// their trials run in it.
//
// A segment tells only where it is long enough to time (kTimedValues
// codes). The measurements are kept from one decoding to the next (a host
// decodes the chunks of an array one after another, and a chunk of 256
// thousand codes is a few segments), and dropped wherever the shape of the
// codes changes (their mean length).
#pragma once

#include <cstdint>

#include "registry.h"

namespace QUOR {
namespace COMPRESS {

class RoleMeasurements {
public:
    // A segment shorter than this is not timed: its kernel's start and the
    // clock are a larger share of it.
    static constexpr std::uint32_t kTimedValues = 4096;
    // How far above the best a role's cost may be for a trial, in 1024ths:
    // twice (the models were off by up to 1.9 times between two
    // processors).
    static constexpr std::uint64_t kReach = 2048;
    // How much cheaper than the incumbent another role must be to take its
    // place, in 1024ths: two roles whose times differ by less than a
    // segment's noise took turns, and each turn cost the one that came back
    // its tables' trip back into the cache (the short-code kernel's look-up
    // is 32 KiB).
    static constexpr std::uint64_t kSwitchMargin = 64;
    // The same for the other form of the incumbent's kernel, less: a form
    // uses the same tables, and a change of form costs nothing of its own.
    // With a sixteenth, trials on 9-bit codes with a 16-bit one in ten,
    // which found one walk 0.91 to 0.96 times two walks' time, won and lost
    // by turns, and such a stream stayed with two walks.
    static constexpr std::uint64_t kFormMargin = 32;
    // Trials in a row that must find a measured role cheaper by that margin
    // before it takes the incumbent's place.
    static constexpr std::uint32_t kWinsToSwitch = 2;
    // Segments from one trial to the next: a role not timed yet waits for
    // few, so that the roles worth timing are timed early in the stream; a
    // timed one for kTimedTrialAfter, twice as many with every time it has
    // been timed, up to 16 times as many.
    static constexpr std::uint32_t kUntimedTrialAfter = 2;
    static constexpr std::uint32_t kTimedTrialAfter = 8;
    // A trial's segment ends after this many codes at most: long enough to
    // time, a quarter of what a kernel that takes a code a step runs in a
    // segment otherwise, so that a trial of a slower kernel costs little.
    static constexpr std::uint32_t kTrialValues = 8192;
    // A trial's first codes, not timed: they bring its kernel's tables into
    // the caches.
    static constexpr std::uint32_t kWarmingValues = 1024;
    // Where the mean length of a segment's codes differs from the last one's
    // by more than this, in sixteenths of a bit, the shape has changed, and
    // what was measured is dropped: the models' errors differ from shape to
    // shape (an image's flat rows and its edges), and a ratio taken on one
    // misled the choice on the other. Trials wait for kStableBeforeTrials
    // segments of one shape: after three, a trial of the mixed kernel fell
    // among the real image's raw edges, where the long one is the faster by
    // far, in every decoding (the image 4% slower); its longest stretch of
    // one shape is three segments.
    static constexpr std::uint64_t kShapeChange = 16;
    static constexpr std::uint32_t kStableBeforeTrials = 6;

    struct Choice {
        DecodeRole role;
        bool trial;    // a segment given to another role or form, to time it
        bool oneWalk;  // the one-walk form of the role's kernel
    };

    // The role for the segment after the one summarised: the incumbent, or
    // a role cheaper than it by kSwitchMargin by model times ratio, but not
    // the one whose kernel stopped by itself; now and then another, as a
    // trial.
    Choice Choose(const SegmentSummary& last);

    // Whether the next segment is to be timed: where no other role is
    // within reach of the best, nothing a time could tell would change the
    // choice, and the clock is not read.
    bool TimesNext() const { return timeNext_; }

    // What the segment just run in last.role took, summarised as last: the
    // nanoseconds its last timedValues codes took, where it was timed. A
    // trial comes only right after a timed segment of the incumbent's.
    void Record(const SegmentSummary& last, bool timed, std::uint32_t timedValues, std::uint64_t nanoseconds);

    // The role's measured cost over its model's, relative to the
    // incumbent's, in 1024ths; 0 while not timed.
    std::uint32_t RatioOf(DecodeRole role) const { return timed_[Index(role)] ? ratio_[Index(role)] : 0; }
    DecodeRole Incumbent() const { return incumbent_; }
    // The form the role's kernel runs in outside trials.
    bool OneWalk(DecodeRole role) const { return forms_.oneWalk[Index(role)]; }

private:
    static std::size_t Index(DecodeRole role) { return static_cast<std::size_t>(role); }

    std::uint32_t ratio_[kDecodeRoleCount] = {};  // by the incumbent's, 1024ths
    std::uint32_t timed_[kDecodeRoleCount] = {};  // trials that measured it
    std::uint32_t stops_[kDecodeRoleCount] = {};  // segments its kernel gave up
    bool barred_[kDecodeRoleCount] = {};          // its kernel gave up its last segment
    std::uint32_t wins_[kDecodeRoleCount] = {};   // its trials in a row that found it cheaper
    DecodeRole incumbent_ = DecodeRole::Careful;  // none yet
    std::uint64_t recent_ = 0;                    // the incumbent's last segments' time over its model's, 1024ths
    std::uint32_t sinceTrial_ = 0;
    DecodeRole trial_ = DecodeRole::Careful;      // the role of the trial under way, if one is
    std::uint64_t shape_ = 0;                     // the last segment's mean length, sixteenths of a bit
    std::uint32_t stable_ = 0;                    // segments since the shape changed
    bool timeNext_ = true;
    bool recentFresh_ = false;                    // the last segment was the incumbent's, timed
    bool formTrial_ = false;                      // the segment under way is the incumbent's other form
    std::uint64_t lastSample_ = 0;                // the incumbent's last timed segment, as recent_
    std::uint64_t pendingForm_ = 0;               // a trial of its other form, to judge at its next segment
    std::uint64_t pendingBefore_ = 0;             // and its segment before that trial
    DecodeRole pendingRole_ = DecodeRole::Careful;
    void JudgeForm(std::size_t role, std::uint64_t ratio);
    // The measured ratios, taken relative to an incumbent whose cost is `by`
    // (1024ths) of the one they were relative to.
    void DivideRatios(std::uint64_t by);

    // By role, for the roles whose kernels walk: kept where the shape changes.
    struct Forms {
        bool oneWalk[kDecodeRoleCount] = {};
        std::uint32_t losses[kDecodeRoleCount] = {};  // trials in a row that found the other form no cheaper
        std::uint32_t wins[kDecodeRoleCount] = {};    // trials in a row that found the other form cheaper
        std::uint32_t since[kDecodeRoleCount] = {};   // the role's segments since its last trial of a form
        bool found[kDecodeRoleCount] = {};            // its form was changed by its own trials
    } forms_;
};

}  // namespace COMPRESS
}  // namespace QUOR
