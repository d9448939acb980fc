// When pulses go out: a cadence of 1000 / rate ms that never drifts.
#include "canvas/PulseSchedule.h"

#include <gtest/gtest.h>

using DararizudHost::PulseSchedule;

namespace {

/// Sends count pulses as early as the schedule allows, the clock following the slots; returns them.
std::vector<int64_t> pulse(PulseSchedule& schedule, int64_t& now, int count, uint32_t rate) {
    std::vector<int64_t> slots;
    for (int i = 0; i < count; ++i) {
        const int64_t slot = schedule.slotFor(now);
        // The clock only moves forwards: a slot still ahead is waited for by jumping to it, a slot
        // already past leaves now as it is.
        now = std::max(now, slot);
        schedule.pulseSent(slot, rate);
        slots.push_back(slot);
    }
    return slots;
}

} // namespace

TEST(PulseScheduleTest, ThirtyHertzPulsesLandOnWholeThirdsOfASecondWithoutDrift) {
    PulseSchedule schedule;
    int64_t now = 0;
    // Each slot is counted from the start of the cadence and rounded down: the fourth is 3 * 1000
    // / 30 = 100, where adding up rounded steps of 33 would give 99.
    EXPECT_EQ(pulse(schedule, now, 7, 30), (std::vector<int64_t>{0, 33, 66, 100, 133, 166, 200}));
    pulse(schedule, now, 23, 30);
    // 7 + 23 pulses are out, so the next slot closes one whole second.
    EXPECT_EQ(schedule.slotFor(now), 1000);
}

TEST(PulseScheduleTest, StartsAtTheDefaultRateUntilThePluginAsks) {
    PulseSchedule schedule;
    EXPECT_EQ(schedule.rateHz(), PulseSchedule::kDefaultRateHz);
    EXPECT_EQ(schedule.slotFor(250), 250);
}

TEST(PulseScheduleTest, NewRateStartsANewCadenceFromThatPulse) {
    PulseSchedule schedule;
    int64_t now = 0;
    pulse(schedule, now, 2, 30); // 0, 33
    // This pulse still goes out at 66, the third slot at 30 Hz; its rate of 20 then puts the next
    // one 50 ms later, at 116.
    schedule.pulseSent(schedule.slotFor(now), 20);
    EXPECT_EQ(schedule.rateHz(), 20u);
    EXPECT_EQ(schedule.slotFor(66), 116);
}

TEST(PulseScheduleTest, RateOfZeroOrAboveOneThousandKeepsTheCurrentRate) {
    for (uint32_t asked : {0u, 1001u, 4000000000u}) {
        PulseSchedule schedule;
        schedule.pulseSent(0, 25);
        // The slot here is 40, from 25 Hz. Had the refused rate restarted or changed the cadence,
        // the next slot would not be 80.
        schedule.pulseSent(schedule.slotFor(0), asked);
        EXPECT_EQ(schedule.rateHz(), 25u) << asked;
        EXPECT_EQ(schedule.slotFor(40), 80) << asked;
    }
}

TEST(PulseScheduleTest, LatePulseKeepsTheCadenceButAGapOfAnIntervalStartsAfresh) {
    PulseSchedule schedule;
    schedule.pulseSent(0, 30); // next due at 33
    EXPECT_EQ(schedule.slotFor(10), 33) << "early: wait for the slot";
    EXPECT_EQ(schedule.slotFor(50), 33) << "late by less than an interval: the slot stays";
    EXPECT_EQ(schedule.slotFor(66), 66) << "an interval late: a new cadence from now";
    schedule.pulseSent(500, 30);
    EXPECT_EQ(schedule.slotFor(500), 533);
}
