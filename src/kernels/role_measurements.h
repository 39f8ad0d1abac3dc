// The segment choice corrected by what decoding has measured.
//
// The cost models (registry.cpp) were fitted to the kernels' times on one
// processor, and only their order matters. On another processor the order
// of two roles close in cost can be the other way round: ids 10 apart took
// the short-code kernel 1.17 times the medium one's time on an Intel Xeon,
// and 0.80 times on an AMD EPYC, whose short-code kernel (a look-up a code)
// gains on the kernels that are bound by how many instructions a cycle the
// processor runs. No model of the data alone is right on both. So the
// decoder times each segment, and keeps for each role how its kernel's time
// compares with what its model said (its scale); the choice ranks the roles
// by model times scale. A role not timed yet counts as the role that ran
// last does, so that, until something is measured, the choice is the
// models' own.
//
// The cheapest other role whose cost so ranked is within kReach of the best
// is given a segment now and then to be timed (a trial), each further from
// the last: kUntimedTrialAfter segments while it has not been timed, then
// kTimedTrialAfter, twice as many with every time it has been timed, up to
// sixteen times, and four times further for every segment in which its
// kernel gave up. A trial's segment is short (kTrialValues), so that a
// trial of a slower kernel costs little, and what it measures replaces the
// role's scale (within limits) rather than moving it a little: the scale of
// a role that runs only in trials would otherwise hold what its first
// trial met (an output buffer's first page faults, the caches another
// process left) for hundreds of segments.
//
// Times are nanoseconds of the decoder's clock; a segment tells only where
// it is long enough to time (kTimedValues codes). The measurements are kept
// from one decoding to the next (a host decodes the chunks of an array one
// after another, and a chunk of 256 thousand codes is a few segments), and
// dropped wherever the shape of the codes changes (their mean length).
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
    // Where the mean length of a segment's codes differs from the last one's
    // by more than this, in sixteenths of a bit, the shape has changed, and
    // what was measured is dropped: the models' errors differ from shape to
    // shape (an image's flat rows and its edges), and a scale taken on one
    // misled the choice on the other. Trials wait for kStableBeforeTrials
    // segments of one shape.
    static constexpr std::uint64_t kShapeChange = 16;
    static constexpr std::uint32_t kStableBeforeTrials = 3;

    struct Choice {
        DecodeRole role;
        bool trial;  // a segment given to another role, to time it
    };

    // The role for the segment after the one summarised: the cheapest by
    // model times scale, but not the one whose kernel stopped by itself;
    // now and then another, as a trial.
    Choice Choose(const SegmentSummary& last);

    // What the segment just run in last.role took, summarised as last.
    void Record(const SegmentSummary& last, std::uint64_t nanoseconds);

    // The role's time over its model's, in 1024ths; 0 while not timed.
    std::uint32_t ScaleOf(DecodeRole role) const { return timed_[Index(role)] ? scale_[Index(role)] : 0; }

private:
    static std::size_t Index(DecodeRole role) { return static_cast<std::size_t>(role); }

    std::uint32_t scale_[kDecodeRoleCount] = {};
    std::uint32_t timed_[kDecodeRoleCount] = {};
    std::uint32_t stops_[kDecodeRoleCount] = {};  // segments its kernel gave up
    std::uint32_t sinceTrial_ = 0;
    DecodeRole lastTimed_ = kFirstSegmentRole;
    DecodeRole trial_ = DecodeRole::Careful;  // the role of the trial under way, if one is
    std::uint64_t shape_ = 0;                 // the last segment's mean length, sixteenths of a bit
    std::uint32_t stable_ = 0;                // segments since the shape changed
};

}  // namespace COMPRESS
}  // namespace QUOR
