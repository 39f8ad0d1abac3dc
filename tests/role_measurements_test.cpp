// The segment choice corrected by measured times (kernels/role_measurements.h),
// driven with times made up for each role, so that what it chooses does not
// depend on this machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kernels/registry.h"
#include "kernels/role_measurements.h"

namespace {

using namespace QUOR::COMPRESS;

// Sorted ids some 10 apart, as a segment's summary shows them: 7- and 9-bit
// codes, the length changing every third code. The models rank the medium
// kernel first, the mixed one second and the long and short-code ones after.
SegmentSummary IdsTenApart(DecodeRole role, std::uint32_t values)
{
    SegmentSummary s{role, values, std::uint64_t(values) * 73 / 10, 20, 0, 40, 7, 0, false};
    return s;
}

// Walks with steps up to 16, 4 to 13-bit codes: the models rank the mixed
// kernel first, the medium one (whose refills the longer codes overrun)
// second.
SegmentSummary WalkSteps16(DecodeRole role, std::uint32_t values)
{
    SegmentSummary s{role, values, std::uint64_t(values) * 68 / 10, 50, 0, 14, 7, 0, false};
    s.pastQuarterSquaresIn64 = 128;
    return s;
}

// Picoseconds a value each role's kernel takes, by DecodeRole.
using Speeds = std::vector<std::uint64_t>;

struct Segments {
    std::vector<RoleMeasurements::Choice> choices;
    std::size_t trials = 0;      // of other roles
    std::size_t formTrials = 0;  // of the incumbent's other form
};

// Segments decoded one after another, each timed at the given speeds; a
// trial's segment is shorter, as the decoder makes it.
// A kernel whose speed is 0 stops by itself after a thousand codes, too few
// to time.
// One segment takes slowBy times as long (the thread preempted, the caches
// taken by another process): the slowSegment-th, or where slowRole is given,
// the first run in that role. The roles whose kernels walk run at
// oneWalkPs in their one-walk form, where given, and at ps otherwise.
// Every segment's summary is shape's.
Segments Decode(RoleMeasurements& m, const Speeds& ps, std::size_t segments, std::size_t slowSegment = ~std::size_t(0),
                std::uint64_t slowBy = 100, DecodeRole slowRole = DecodeRole::Careful, const Speeds* oneWalkPs = nullptr,
                SegmentSummary (*shape)(DecodeRole, std::uint32_t) = &IdsTenApart)
{
    Segments run;
    DecodeRole role = DecodeRole::MediumCodes;
    bool trial = false, oneWalk = false;
    for (std::size_t k = 0; k < segments; ++k) {
        const std::uint32_t values = trial ? RoleMeasurements::kTrialValues : 32768;
        const std::uint64_t speed = (oneWalk && oneWalkPs != nullptr ? *oneWalkPs : ps)[static_cast<std::size_t>(role)];
        SegmentSummary s = shape(role, speed == 0 ? 1000 : values);
        s.stoppedEarly = speed == 0;
        std::uint64_t ns = s.values * (speed == 0 ? 3000 : speed) / 1000;
        if (k == slowSegment || role == slowRole) ns *= slowBy;
        if (role == slowRole) slowRole = DecodeRole::Careful;
        m.Record(s, m.TimesNext(), s.values, ns);
        const RoleMeasurements::Choice c = m.Choose(s);
        run.choices.push_back(c);
        (c.role == m.Incumbent() ? run.formTrials : run.trials) += c.trial;
        role = c.role;
        trial = c.trial;
        oneWalk = c.oneWalk;
    }
    return run;
}

// Every segment from the from-th on that is not a trial ran in this role.
void ExpectRoleOutsideTrials(const Segments& run, DecodeRole role, std::size_t from = 0)
{
    for (std::size_t k = from; k < run.choices.size(); ++k) {
        if (!run.choices[k].trial) {
            EXPECT_EQ(run.choices[k].role, role) << "segment " << k;
        }
    }
}

TEST(RoleMeasurements, UntimedTheModelsChoose)
{
    RoleMeasurements m;
    const std::vector<SegmentSummary> summaries = {
        IdsTenApart(DecodeRole::MediumCodes, 32768),
        {DecodeRole::ShortCodes, 30000, 30000 * 2, 10, 50, 50, 1, 0, false},    // mostly 1-bit codes
        {DecodeRole::SteadyCodes, 1 << 20, (1u << 20) * 9, 0, 0, 64, 9, 0, false},  // one length
        {DecodeRole::MediumCodes, 20000, 20000 * 14, 40, 0, 20, 13, 80, false},  // raw codes among others
        {DecodeRole::MediumCodes, 4000, 4000 * 11, 6, 0, 56, 11, 0, true},      // the medium kernel gave up
    };
    for (const SegmentSummary& s : summaries) {
        const RoleMeasurements::Choice c = m.Choose(s);
        EXPECT_EQ(c.role, ChooseSegmentRole(s));
        EXPECT_FALSE(c.trial);
    }
}

TEST(RoleMeasurements, FindsAndKeepsAFasterRoleTheModelsRankLower)
{
    // This processor's short-code kernel takes such ids at 0.8 of the
    // medium kernel's time, where the models expect 1.5.
    const Speeds ps = {0, 1200, 1500, 1600, 250, 1700};
    RoleMeasurements m;
    const Segments run = Decode(m, ps, 60);
    ExpectRoleOutsideTrials(run, DecodeRole::ShortCodes, 16);  // after two trials that found it cheaper
    EXPECT_LE(run.trials, 8u);
    EXPECT_EQ(m.Incumbent(), DecodeRole::ShortCodes);
    EXPECT_GT(m.RatioOf(DecodeRole::MediumCodes), 1024u);
}

TEST(RoleMeasurements, WhatWasMeasuredIsDroppedWhereTheShapeChanges)
{
    const Speeds ps = {0, 1200, 1500, 1600, 250, 1700};
    RoleMeasurements m;
    Decode(m, ps, 30);
    ASSERT_EQ(m.Incumbent(), DecodeRole::ShortCodes);
    // Codes two bits longer on average: the models' choice again.
    SegmentSummary longer = IdsTenApart(DecodeRole::ShortCodes, 32768);
    longer.bits += 2 * longer.values;
    const RoleMeasurements::Choice c = m.Choose(longer);
    EXPECT_EQ(c.role, ChooseSegmentRole(longer));
    EXPECT_FALSE(c.trial);
    EXPECT_EQ(m.RatioOf(DecodeRole::MediumCodes), 0u);
}

TEST(RoleMeasurements, WhereTheModelsAreRightTrialsAreFewAndTheChoiceStays)
{
    // Each kernel as fast as its model says: 1500, 1650, 2000 and 2250 ps.
    const Speeds ps = {0, 2250, 1500, 1650, 250, 2000};
    RoleMeasurements m;
    const Segments run = Decode(m, ps, 200);
    ExpectRoleOutsideTrials(run, DecodeRole::MediumCodes);
    // The three other roles once each, then ever more rarely.
    EXPECT_LE(run.trials, 12u);
}

TEST(RoleMeasurements, ATrialThatRanSlowIsTakenAgain)
{
    // The short-code kernel's first trial takes twice its time: its scale then says it is 1.6 times the medium kernel's
    // cost. Its next trial (after the mixed and long kernels' second ones,
    // some 50 segments on) measures it as it is, and what a trial measures
    // replaces the scale: moved a quarter of the way each time, it still
    // ranked behind the medium kernel after that trial and the next.
    const Speeds ps = {0, 1200, 1500, 1600, 250, 1700};
    RoleMeasurements m;
    const Segments run = Decode(m, ps, 150, ~std::size_t(0), 2, DecodeRole::ShortCodes);
    ExpectRoleOutsideTrials(run, DecodeRole::ShortCodes, 70);
}

TEST(RoleMeasurements, AFirstTrialFarTooSlowIsTakenAgainSoon)
{
    // The short-code kernel's first trial takes four times its time (a
    // fresh handle's first decoding met page faults there): its scale then
    // says 3.2 times the medium kernel's cost, beyond the reach of a trial
    // by measured costs. A role timed once is tried again by its model's
    // cost, and the less of its two segments counts; two more trials that
    // find it cheaper move the choice.
    const Speeds ps = {0, 1200, 1500, 1600, 250, 1700};
    RoleMeasurements m;
    const Segments run = Decode(m, ps, 100, ~std::size_t(0), 4, DecodeRole::ShortCodes);
    ExpectRoleOutsideTrials(run, DecodeRole::ShortCodes, 70);
}

TEST(RoleMeasurements, OneTrialThatFoundARoleCheaperDoesNotMoveTheChoice)
{
    // The short-code kernel is 3% slower than the medium one; the medium
    // kernel's segment just before the short-code kernel's first trial
    // takes twice its time, so that trial finds it cheaper by more than the
    // margin. The next trial finds it as it is, and the choice never moved.
    const Speeds ps = {0, 1550, 1500, 1650, 250, 2000};
    RoleMeasurements m;
    const Segments run = Decode(m, ps, 100, 9, 2);
    ASSERT_TRUE(run.choices[9].trial);
    ASSERT_EQ(run.choices[9].role, DecodeRole::ShortCodes);
    ExpectRoleOutsideTrials(run, DecodeRole::MediumCodes);
}

TEST(RoleMeasurements, OneSegmentFarSlowerDoesNotMoveTheChoice)
{
    const Speeds ps = {0, 2250, 1500, 1650, 250, 2000};
    RoleMeasurements m;
    const Segments run = Decode(m, ps, 80, 30);
    ExpectRoleOutsideTrials(run, DecodeRole::MediumCodes);
}

TEST(RoleMeasurements, AKernelThatStopsByItselfIsTriedRarely)
{
    // The models' second, the mixed kernel, gives up on every segment, the
    // others run as their models say. Counted as not timed, it was given a
    // trial every other segment, and stopped each time.
    const Speeds ps = {0, 2250, 1500, 0, 250, 2000};
    RoleMeasurements m;
    const Segments run = Decode(m, ps, 200);
    std::size_t stoppedTrials = 0;
    for (const RoleMeasurements::Choice& c : run.choices) {
        if (c.role == DecodeRole::MixedCodes) {
            EXPECT_TRUE(c.trial);
        }
        stoppedTrials += c.role == DecodeRole::MixedCodes;
    }
    EXPECT_LE(stoppedTrials, 4u);
}

TEST(RoleMeasurements, TheModelsFirstRoleWhoseKernelGivesUpIsNotChosenAgain)
{
    // The medium kernel, the models' first, gives up on every segment. The
    // segment after a stop goes to another role anyway; without more, the
    // one after that went back to the medium kernel, to give up again.
    const Speeds ps = {0, 2250, 0, 1650, 250, 2000};
    RoleMeasurements m;
    const Segments run = Decode(m, ps, 200);
    std::size_t medium = 0;
    for (const RoleMeasurements::Choice& c : run.choices) medium += c.role == DecodeRole::MediumCodes;
    EXPECT_LE(medium, 4u);
}

TEST(RoleMeasurements, AKernelThatGaveUpOnceAndCostsAFractionOfTheOthersComesBack)
{
    // 9-bit codes of one length: the steady kernel's, at a fifth of the
    // others' cost. It gives up a segment where runs break; the segment
    // after goes to another role, and the one after that back to it.
    const SegmentSummary steady{DecodeRole::SteadyCodes, 32768, 32768 * 9, 0, 0, 64, 9, 0, false};
    RoleMeasurements m;
    ASSERT_EQ(m.Choose(steady).role, DecodeRole::SteadyCodes);
    SegmentSummary stopped = steady;
    stopped.values = 3000;
    stopped.bits = 3000 * 9;
    stopped.stoppedEarly = true;
    m.Record(stopped, true, stopped.values, 3000 * 300 / 1000);
    const RoleMeasurements::Choice after = m.Choose(stopped);
    EXPECT_NE(after.role, DecodeRole::SteadyCodes);
    SegmentSummary other = steady;
    other.role = after.role;
    m.Record(other, true, other.values, 32768 * 1500 / 1000);
    EXPECT_EQ(m.Choose(other).role, DecodeRole::SteadyCodes);
}

TEST(RoleMeasurements, SegmentsAreTimedOnlyWhereAnotherRoleIsWithinReach)
{
    // Steady 9-bit codes: the steady kernel at a fifth of any other's cost,
    // no trial to come, no clock to read. Ids 10 apart: three other roles
    // within twice the medium kernel's cost.
    RoleMeasurements m;
    m.Choose({DecodeRole::SteadyCodes, 32768, 32768 * 9, 0, 0, 64, 9, 0, false});
    EXPECT_FALSE(m.TimesNext());
    m.Choose(IdsTenApart(DecodeRole::SteadyCodes, 32768));
    EXPECT_TRUE(m.TimesNext());
}

TEST(RoleMeasurements, TimesTakenInOtherConditionsDoNotDecide)
{
    // Every other run of ten segments takes 1.3 times as long (cold calls
    // and warm ones, another process on the caches); the short-code kernel
    // is 10% cheaper than the medium one all along. Trials compare with the
    // segments just before them, so the conditions do not enter: it is
    // found and kept.
    const Speeds ps = {0, 1350, 1500, 1650, 250, 2000};
    RoleMeasurements m;
    Segments run;
    DecodeRole role = DecodeRole::MediumCodes;
    bool trial = false;
    for (std::size_t k = 0; k < 300; ++k) {
        const std::uint32_t values = trial ? RoleMeasurements::kTrialValues : 32768;
        std::uint64_t ns = values * ps[static_cast<std::size_t>(role)] / 1000;
        if (k / 10 % 2 == 1) ns = ns * 13 / 10;
        m.Record(IdsTenApart(role, values), m.TimesNext(), values, ns);
        const RoleMeasurements::Choice c = m.Choose(IdsTenApart(role, values));
        run.choices.push_back(c);
        role = c.role;
        trial = c.trial;
    }
    ExpectRoleOutsideTrials(run, DecodeRole::ShortCodes, 60);
}

// Where a role's kernels walk, the faster of their two forms is found and
// kept, also where the shape of the codes changes; a slower one is tried
// ever more rarely and never taken.
TEST(RoleMeasurements, TheFasterFormOfAWalkingKernelIsFoundAndKept)
{
    const Speeds ps = {0, 2250, 1500, 1650, 250, 2000};
    // A fifth faster, and a twentieth (the margin for a form is less than
    // for a role: a form has no tables of its own to bring back).
    for (const std::uint64_t percent : {80, 95}) {
        Speeds faster = ps;
        for (const DecodeRole r : {DecodeRole::MediumCodes, DecodeRole::MixedCodes, DecodeRole::LongCodes})
            faster[static_cast<std::size_t>(r)] = ps[static_cast<std::size_t>(r)] * percent / 100;
        RoleMeasurements m;
        const Segments run = Decode(m, ps, 100, ~std::size_t(0), 100, DecodeRole::Careful, &faster);
        ExpectRoleOutsideTrials(run, DecodeRole::MediumCodes);
        std::size_t lastTwoWalks = 0;
        for (std::size_t k = 0; k < run.choices.size(); ++k)
            if (!run.choices[k].trial && !run.choices[k].oneWalk) lastTwoWalks = k;
        EXPECT_LT(lastTwoWalks, 16u) << percent;
        EXPECT_TRUE(m.OneWalk(DecodeRole::MediumCodes)) << percent;
        EXPECT_LE(run.formTrials, 8u) << percent;

        SegmentSummary longer = IdsTenApart(DecodeRole::MediumCodes, 32768);
        longer.bits += 2 * longer.values;
        const RoleMeasurements::Choice c = m.Choose(longer);
        EXPECT_EQ(c.role, ChooseSegmentRole(longer));
        EXPECT_TRUE(m.OneWalk(DecodeRole::MediumCodes)) << percent;
    }
}

// The choices, among a fresh handle's first 40 segments at these speeds,
// that sent the next segment to a trial of the medium kernel's other form.
std::vector<std::size_t> FormTrialChoices(const Speeds& ps, const Speeds& oneWalkPs)
{
    RoleMeasurements m;
    const Segments run = Decode(m, ps, 40, ~std::size_t(0), 100, DecodeRole::Careful, &oneWalkPs);
    std::vector<std::size_t> choices;
    for (std::size_t k = 0; k < run.choices.size(); ++k)
        if (run.choices[k].trial && run.choices[k].role == DecodeRole::MediumCodes) choices.push_back(k);
    return choices;
}

// A trial of the faster form that meets a slow stretch between two that
// found it faster does not put the next trial far off.
TEST(RoleMeasurements, AFormTrialThatRanSlowIsTakenAgainSoon)
{
    const Speeds ps = {0, 2250, 1500, 1650, 250, 2000};
    Speeds faster = ps;
    faster[static_cast<std::size_t>(DecodeRole::MediumCodes)] = 1200;
    const std::vector<std::size_t> formTrials = FormTrialChoices(ps, faster);
    ASSERT_GE(formTrials.size(), 2u);
    // The segment after the choice of the second trial is that trial.
    RoleMeasurements m;
    const Segments run = Decode(m, ps, 60, formTrials[1] + 1, 2, DecodeRole::Careful, &faster);
    std::size_t lastTwoWalks = 0;
    for (std::size_t k = 0; k < run.choices.size(); ++k)
        if (!run.choices[k].trial && !run.choices[k].oneWalk) lastTwoWalks = k;
    EXPECT_LT(lastTwoWalks, formTrials[1] + 20);
    EXPECT_TRUE(m.OneWalk(DecodeRole::MediumCodes));
}

// A segment far slower than the rest (a cold call's first, the thread
// preempted) beside a trial of the slower form does not make it look faster.
TEST(RoleMeasurements, AFormTrialBesideAFarSlowerSegmentDoesNotDecide)
{
    const Speeds ps = {0, 2250, 1500, 1650, 250, 2000};
    const Speeds slower = {0, 2250, 1650, 1815, 250, 2200};
    const std::vector<std::size_t> formTrials = FormTrialChoices(ps, slower);
    ASSERT_GE(formTrials.size(), 2u);
    for (const std::size_t trial : {formTrials[0], formTrials[1]}) {
        // The segment after the one the trial ran in: the incumbent's next.
        RoleMeasurements m;
        const Segments run = Decode(m, ps, 80, trial + 2, 3, DecodeRole::Careful, &slower);
        for (const RoleMeasurements::Choice& c : run.choices) {
            if (!c.trial) {
                EXPECT_FALSE(c.oneWalk) << trial;
            }
        }
        EXPECT_FALSE(m.OneWalk(DecodeRole::MediumCodes)) << trial;
    }
}

// The form one walking role found is the one the others' trials run in:
// a role the models rank second, timed in its slower form against the
// incumbent's faster one, would never be chosen.
TEST(RoleMeasurements, TheOtherWalkingRolesAreTriedInTheFormFound)
{
    const Speeds ps = {0, 2250, 1500, 1650, 250, 2000};
    const Speeds oneWalk = {0, 2250, 1250, 1400, 250, 1900};
    ASSERT_EQ(ChooseSegmentRole(WalkSteps16(DecodeRole::MediumCodes, 32768)), DecodeRole::MixedCodes);
    RoleMeasurements m;
    const Segments run = Decode(m, ps, 120, ~std::size_t(0), 100, DecodeRole::Careful, &oneWalk, &WalkSteps16);
    ExpectRoleOutsideTrials(run, DecodeRole::MediumCodes, 60);
    EXPECT_TRUE(m.OneWalk(DecodeRole::MediumCodes));
    EXPECT_TRUE(m.OneWalk(DecodeRole::MixedCodes));
}

TEST(RoleMeasurements, ASlowerFormIsTriedRarelyAndNotTaken)
{
    const Speeds ps = {0, 2250, 1500, 1650, 250, 2000};
    const Speeds slower = {0, 2250, 1800, 1980, 250, 2400};
    RoleMeasurements m;
    const Segments run = Decode(m, ps, 300, ~std::size_t(0), 100, DecodeRole::Careful, &slower);
    for (const RoleMeasurements::Choice& c : run.choices) {
        if (!c.trial) {
            EXPECT_FALSE(c.oneWalk);
        }
    }
    EXPECT_FALSE(m.OneWalk(DecodeRole::MediumCodes));
    EXPECT_LE(run.formTrials, 7u);
}

}  // namespace
