/*
 * Drives a timeline through single passes, mirrored passes and range changes on a hand-set clock
 * and compares results, values, directions and offsets. A pass is measured from the clock reading
 * at start(), so a test places the clock, starts the timeline, moves the clock and then calls
 * update(), which computes the value that getCurrentValue() hands back. The clock is shared by the
 * timelines of a test, while each timeline keeps its own starting point on it. Other tests skip
 * the clock and check how the setters rearrange range, duration and offset.
 */
#include "Tools/Timing/VisualTimeline.h"

#include "LogCapture.h"
#include "Tools/Timing/VisualTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vavavo;

namespace {

// The clock is driven by hand; at(ms) is the time since the test began.
class VisualTimelineTest : public ::testing::Test {
protected:
    // The clock is made manual before the first sample is set, so a test begins at a reading of
    // 100000 and real time plays no part in the expected values.
    void SetUp() override {
        VisualTiming::dispose();
        VisualTiming::setManualClock(true);
        at(0);
    }
    // Manual mode is switched off here because the clock is static state that would otherwise stay
    // frozen for tests outside this fixture.
    void TearDown() override {
        VisualTiming::dispose();
        VisualTiming::setManualClock(false);
    }
    // A move takes two steps: the sample is set, then update() is called on the clock. at(1500)
    // gives a reading of 101500. Calling it with a smaller number turns the clock back, which the
    // looping tests use to begin each case at 0.
    static void at(int64_t milliseconds) {
        VisualTiming::setManualSampleInMS(100000 + milliseconds);
        VisualTiming::update();
    }
};

// For values computed from elapsed time; values that are set or taken over from a range end are
// mostly compared exactly.
constexpr double kTolerance = 1e-9;

} // namespace

TEST_F(VisualTimelineTest, ANewTimelineRunsFromZeroToOneInThreeSeconds) {
    VisualTimeline timeline;
    EXPECT_EQ(timeline.getDurationInMilliseconds(), 3000u);
    EXPECT_EQ(timeline.getStartValue(), 0.0);
    EXPECT_EQ(timeline.getStopValue(), 1.0);
    EXPECT_EQ(timeline.getDistance(), 1.0);
    EXPECT_EQ(timeline.getCurrentValue(), 0.0);
    EXPECT_EQ(timeline.getMovingDirection(), kAscending);
    EXPECT_FALSE(timeline.isMirrored());
    EXPECT_EQ(timeline.getInterpolationType(), kLinearInterpolation);
}

// With the default 3000 ms, 750 ms is a quarter of the pass. Linear gives 0.25, while the
// sinusoidal values match (1 - cos(pi * t)) / 2: t = 0.25 gives about 0.1464 and t = 0.75 about
// 0.8536. Both types meet at 0.5 halfway.
TEST_F(VisualTimelineTest, ValuesAlongAPassFollowItsInterpolation) {
    struct Case {
        InterpolationType type;
        int64_t milliseconds;
        double value;
    };
    const Case cases[] = {
        {kLinearInterpolation, 0, 0.0},
        {kLinearInterpolation, 750, 0.25},
        {kLinearInterpolation, 1500, 0.5},
        {kLinearInterpolation, 2250, 0.75},
        {kSinusoidalInterpolation, 750, 0.14644660940672627},
        {kSinusoidalInterpolation, 1500, 0.5},
        {kSinusoidalInterpolation, 2250, 0.8535533905932737},
    };
    for (const Case& c : cases) {
        // The clock goes back before start(), since the pass is counted from the reading at that
        // moment.
        at(0);
        VisualTimeline timeline;
        timeline.setInterpolationType(c.type);
        timeline.start();
        at(c.milliseconds);
        EXPECT_EQ(timeline.update(), kTimelineUpdateOK) << c.milliseconds << " ms, type " << c.type;
        EXPECT_NEAR(timeline.getCurrentValue(), c.value, kTolerance)
            << c.milliseconds << " ms, type " << c.type;
        EXPECT_EQ(timeline.getElapsedMilliseconds(), static_cast<uint32_t>(c.milliseconds));
    }
}

// Reaching the duration exactly already counts as over, so 3000 ms behaves like 4500 ms. The
// update that notices it reports the start value 0.0, not the stop value 1.0. Time beyond the end
// is dropped: after 4500 ms the next pass still needs 1500 ms to reach 0.5, where carrying over
// the extra 1500 ms would have ended it.
TEST_F(VisualTimelineTest, OnceTheDurationIsOverAPassResetsWithoutComputingAValue) {
    for (int64_t end : {3000, 4500}) {
        at(0);
        VisualTimeline timeline;
        timeline.start();
        at(1500);
        ASSERT_EQ(timeline.update(), kTimelineUpdateOK);
        at(end);
        EXPECT_EQ(timeline.update(), kElapsedTimeDidExceedDuration) << end;
        EXPECT_EQ(timeline.getCurrentValue(), 0.0) << "the value the next pass starts from, at " << end;
        // The next pass counts from the reset.
        at(end + 1500);
        EXPECT_EQ(timeline.update(), kTimelineUpdateOK);
        EXPECT_NEAR(timeline.getCurrentValue(), 0.5, kTolerance) << end;
    }
}

// Start and stop are both 0.0 here, so the value already equals the stop value after 10 ms. That
// result is distinct from running out of time, as nearly all of the 3000 ms remain.
TEST_F(VisualTimelineTest, AValueAtTheEndOfTheRangeIsAStopValueHit) {
    VisualTimeline timeline;
    timeline.setStopValue(0.0);
    timeline.start();
    at(10);
    EXPECT_EQ(timeline.update(), kStopValueHit);
    EXPECT_EQ(timeline.getCurrentValue(), 0.0);
}

// The range is kept with its lower end as start value, so 5.0 against a stop value of 1.0 is
// stored as 1 to 5 and the direction flips instead. Callers therefore don't read back the start
// value they set.
TEST_F(VisualTimelineTest, AStartValueAboveTheStopValueTurnsTheTimelineAround) {
    VisualTimeline timeline;
    timeline.setStartValue(5.0);
    EXPECT_EQ(timeline.getMovingDirection(), kDescending);
    EXPECT_EQ(timeline.getStartValue(), 1.0);
    EXPECT_EQ(timeline.getStopValue(), 5.0);
    EXPECT_EQ(timeline.getDistance(), 4.0);
    timeline.start();
    struct Frame {
        int64_t milliseconds;
        TimelineUpdateResult result;
        double value;
    };
    // Values fall from the upper end: at 1500 ms 5 - 4 * 0.5 = 3, at 2250 ms 5 - 4 * 0.75 = 2. At
    // 3000 ms the reset returns to 5, where a descending pass begins.
    const Frame frames[] = {
        {0, kTimelineUpdateOK, 5.0},
        {1500, kTimelineUpdateOK, 3.0},
        {2250, kTimelineUpdateOK, 2.0},
        {3000, kElapsedTimeDidExceedDuration, 5.0},
    };
    for (const Frame& frame : frames) {
        at(frame.milliseconds);
        EXPECT_EQ(timeline.update(), frame.result) << frame.milliseconds;
        EXPECT_NEAR(timeline.getCurrentValue(), frame.value, kTolerance) << frame.milliseconds;
    }
}

// While descending, the setters speak in terms of travel and the getters in terms of lower and
// upper end. setStartValue(2.0) moves the upper end, read through getStopValue(), and
// setStopValue(0.5) moves the lower one.
TEST_F(VisualTimelineTest, OnADescendingTimelineTheStartValueIsTheUpperEnd) {
    VisualTimeline timeline;
    timeline.toggleMovingDirection();
    timeline.setStartValue(2.0);
    EXPECT_EQ(timeline.getStartValue(), 0.0);
    EXPECT_EQ(timeline.getStopValue(), 2.0);
    timeline.setStopValue(0.5);
    EXPECT_EQ(timeline.getStartValue(), 0.5);
    EXPECT_EQ(timeline.getMovingDirection(), kDescending);
    EXPECT_EQ(timeline.getDistance(), 1.5);
}

// The offset is the time a pass would need to reach the value: 0.25 of 2000 ms is 500 ascending,
// but 1500 descending, as three quarters of the way down is already covered. A value outside
// widens the range to include it and returns true. The duration shrinks as the distance grows:
// from 0..1 to 0..2 it goes from 2000 to 1000 ms.
TEST_F(VisualTimelineTest, SettingTheCurrentValueSetsTheOffsetAndGrowsTheRangeWhenOutside) {
    struct Case {
        MovingDirection direction;
        double value;
        bool grew;
        double start;
        double stop;
        uint32_t duration;
        int32_t offset;
    };
    const Case cases[] = {
        {kAscending, 0.25, false, 0.0, 1.0, 2000, 500}, {kAscending, 2.0, true, 0.0, 2.0, 1000, 1000},
        {kAscending, -1.0, true, -1.0, 1.0, 1000, 0},   {kDescending, 0.25, false, 0.0, 1.0, 2000, 1500},
        {kDescending, 2.0, true, 0.0, 2.0, 1000, 0},
    };
    for (const Case& c : cases) {
        VisualTimeline timeline;
        timeline.setDurationInMilliseconds(2000);
        // The direction must be settled first, because the offset is worked out from the end where
        // travel begins.
        if (c.direction == kDescending) {
            timeline.toggleMovingDirection();
        }
        EXPECT_EQ(timeline.setCurrentValue(c.value), c.grew) << c.value << " direction " << c.direction;
        EXPECT_EQ(timeline.getStartValue(), c.start) << c.value;
        EXPECT_EQ(timeline.getStopValue(), c.stop) << c.value;
        EXPECT_EQ(timeline.getDistance(), c.stop - c.start) << c.value;
        EXPECT_EQ(timeline.getDurationInMilliseconds(), c.duration) << c.value;
        EXPECT_EQ(timeline.getOffsetMilliseconds(), c.offset) << c.value << " direction " << c.direction;
        EXPECT_EQ(timeline.getCurrentValue(), c.value);
    }
}

// With start and stop both at 1.0 there is no distance to take a fraction of, so the offset stays
// 0. The value lies within the range, hence false.
TEST_F(VisualTimelineTest, ACurrentValueOnAnEmptyRangeHasNoOffset) {
    VisualTimeline timeline;
    timeline.setStartValue(1.0);
    ASSERT_EQ(timeline.getDistance(), 0.0);
    EXPECT_FALSE(timeline.setCurrentValue(1.0));
    EXPECT_EQ(timeline.getOffsetMilliseconds(), 0);
}

// The value 0.25 gives an offset of 500 ms, which start() keeps. With 500 ms elapsed since 700,
// the position is (500 + 500) / 2000 = 0.5.
TEST_F(VisualTimelineTest, APassContinuesFromACurrentValueSetBeforeTheStart) {
    VisualTimeline timeline;
    timeline.setDurationInMilliseconds(2000);
    timeline.setCurrentValue(0.25);
    at(700);
    timeline.start();
    at(1200);
    EXPECT_EQ(timeline.update(), kTimelineUpdateOK);
    EXPECT_NEAR(timeline.getCurrentValue(), 0.5, kTolerance);
}

// A finished pass turns the direction around and leaves the value at the end just reached, so
// there is no jump back to the start.
TEST_F(VisualTimelineTest, AMirroredTimelineAlternatesItsDirectionFromPassToPass) {
    VisualTimeline timeline;
    timeline.setDurationInMilliseconds(1000);
    timeline.setMirrored(true);
    timeline.start();
    struct Frame {
        int64_t milliseconds;
        TimelineUpdateResult result;
        double value;
        MovingDirection direction;
    };
    // Each pass counts from the update that ended the one before. The second ends late, at 2100
    // ms, so 2400 ms is 300 ms into the third and gives 0.3, and that pass is over at 3100 ms, not
    // 3000.
    const Frame frames[] = {
        {500, kTimelineUpdateOK, 0.5, kAscending},    {1000, kElapsedTimeDidExceedDuration, 1.0, kDescending},
        {1250, kTimelineUpdateOK, 0.75, kDescending}, {2100, kElapsedTimeDidExceedDuration, 0.0, kAscending},
        {2400, kTimelineUpdateOK, 0.3, kAscending},   {3100, kElapsedTimeDidExceedDuration, 1.0, kDescending},
    };
    for (const Frame& frame : frames) {
        at(frame.milliseconds);
        EXPECT_EQ(timeline.update(), frame.result) << frame.milliseconds;
        EXPECT_NEAR(timeline.getCurrentValue(), frame.value, kTolerance) << frame.milliseconds;
        EXPECT_EQ(timeline.getMovingDirection(), frame.direction) << frame.milliseconds;
    }
}

// Neither state touches the current value: a zero duration keeps the 0.3 set beforehand, even
// though the timeline was started, and a stopped one stays at 0.0 however far the clock moves.
TEST_F(VisualTimelineTest, WithoutDurationOrWhileStoppedNothingIsComputed) {
    VisualTimeline empty;
    empty.setDurationInMilliseconds(0);
    empty.setCurrentValue(0.3);
    empty.start();
    VisualTimeline stopped;
    stopped.start();
    stopped.stop();
    for (int64_t milliseconds : {0, 500, 5000}) {
        at(milliseconds);
        EXPECT_EQ(empty.update(), kNoDurationTime);
        EXPECT_EQ(empty.getCurrentValue(), 0.3);
        EXPECT_EQ(stopped.update(), kTimelineIsStopped);
        EXPECT_EQ(stopped.getCurrentValue(), 0.0);
    }
    // Restarting at 5000 ms begins a fresh count; the time spent stopped is left out, so 6500 ms
    // is 1500 ms into the pass.
    stopped.start();
    at(6500);
    EXPECT_EQ(stopped.update(), kTimelineUpdateOK);
    EXPECT_NEAR(stopped.getCurrentValue(), 0.5, kTolerance);
}

// The copies are made while the original runs and they run too, without a start() of their own. At
// 1500 ms they have counted 500 ms since the copy at 1000 ms, and the original's 1500 ms are
// undisturbed.
TEST_F(VisualTimelineTest, ACopyTakesTheSettingsButRunsOnATimerOfItsOwn) {
    VisualTimeline original;
    original.setInterpolationType(kSinusoidalInterpolation);
    original.setStopValue(2.0);
    original.setMirrored(true);
    original.start();
    at(1000);
    VisualTimeline copy(original);
    VisualTimeline assigned;
    assigned = original;
    at(1500);
    for (VisualTimeline* timeline : {&copy, &assigned}) {
        EXPECT_EQ(timeline->getStopValue(), 2.0);
        EXPECT_TRUE(timeline->isMirrored());
        EXPECT_EQ(timeline->getInterpolationType(), kSinusoidalInterpolation);
        EXPECT_EQ(timeline->update(), kTimelineUpdateOK);
        EXPECT_EQ(timeline->getElapsedMilliseconds(), 500u) << "counted from the copy";
    }
    EXPECT_EQ(original.update(), kTimelineUpdateOK);
    EXPECT_EQ(original.getElapsedMilliseconds(), 1500u);
}

// Infinity is refused as well as NaN. A refused value leaves range, distance and current value as
// they were, and each of the three calls logs one line.
TEST_F(VisualTimelineTest, AValueThatIsNotANumberIsRefusedWithALogLine) {
    VisualTimeline timeline;
    LogCapture capture;
    timeline.setStartValue(std::numeric_limits<double>::quiet_NaN());
    timeline.setStopValue(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(timeline.setCurrentValue(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(timeline.getStartValue(), 0.0);
    EXPECT_EQ(timeline.getStopValue(), 1.0);
    EXPECT_EQ(timeline.getDistance(), 1.0);
    EXPECT_EQ(timeline.getCurrentValue(), 0.0);
    if (LogCapture::isAvailable()) {
        const auto lines = capture.texts();
        ASSERT_EQ(lines.size(), 3u);
        for (const auto& line : lines) {
            // rfind with position 0 can only match at the beginning, so this tests the prefix and
            // leaves the rest of the line open.
            EXPECT_EQ(line.rfind("Err: invalid value ", 0), 0u) << line;
        }
    }
}
