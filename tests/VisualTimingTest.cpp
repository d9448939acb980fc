/*
 * Checks the millisecond timers of VisualTiming, mostly against a clock that moves only when a
 * test sets a sample and then calls update. The fixture starts each of its tests at 10000 with no
 * timers, and a test then resets or queries a timer, advances the clock and compares the reading
 * with the difference of the two samples. Timers and clock mode are static state shared by the
 * whole test program, so they are disposed of before and after each test. The last test stands
 * outside the fixture and runs on the system clock.
 */
#include "Tools/Timing/VisualTiming.h"

#include <gtest/gtest.h>

using Vavavo::VisualIdentifier;
using Vavavo::VisualTiming;

namespace {

// Every test drives the clock by hand, in milliseconds.
class VisualTimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        VisualTiming::dispose();
        VisualTiming::setManualClock(true);
        // Starting away from zero tells a reading since the reset apart from the bare sample: a
        // timer wrongly based on 0 would read 10000 at once.
        advanceTo(10000);
    }
    void TearDown() override {
        VisualTiming::dispose();
        // The manual mode would outlast the fixture and leave later tests on a clock that stands
        // still.
        VisualTiming::setManualClock(false);
    }
    static void advanceTo(int64_t milliseconds) {
        // The sample takes effect with update, so the two calls belong together in this order.
        VisualTiming::setManualSampleInMS(milliseconds);
        VisualTiming::update();
    }
};

} // namespace

TEST_F(VisualTimingTest, FirstQueryCreatesTheTimerAtTheSampleInForce) {
    VisualIdentifier timer;
    // This query finds no timer and creates one at 10000, which is why the next sample, 10750,
    // reads 750.
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset(timer), 0u);
    advanceTo(10750);
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset(timer), 750u);
}

TEST_F(VisualTimingTest, EveryWholeMillisecondReadsExactly) {
    // Milliseconds that a floating-point detour through seconds rounds down.
    for (int64_t elapsed : {1, 1001, 2003, 4097, 9999, 65537, 3600001}) {
        VisualIdentifier timer;
        // The clock goes back to 10000 for each value and a new identifier is reset there, so 2003
        // is measured as 12003 minus 10000.
        advanceTo(10000);
        VisualTiming::resetTimer(timer);
        advanceTo(10000 + elapsed);
        EXPECT_EQ(VisualTiming::getMillisecondsSinceReset(timer), static_cast<uint32_t>(elapsed));
    }
}

TEST_F(VisualTimingTest, QueriesBetweenTwoSamplesAgree) {
    VisualIdentifier timer;
    VisualTiming::resetTimer(timer);
    advanceTo(11500);
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset(timer), 1500u);
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset(timer), 1500u);
    // The two queries above count as calls at 11500, so nothing has passed since the last one
    // although 1500 ms have passed since the reset.
    EXPECT_EQ(VisualTiming::getMillisecondsSinceLastCall(timer), 0u);
}

TEST_F(VisualTimingTest, TimeSinceLastCallMeasuresFromAnyEarlierQuery) {
    VisualIdentifier timer;
    VisualTiming::resetTimer(timer);
    advanceTo(10300);
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset(timer), 300u);
    advanceTo(10800);
    // Counted from the query at 10300, not from the reset at 10000. The calls that follow show
    // that asking for the last call leaves the reset point alone: 200 from 10800, but 1000 from
    // 10000.
    EXPECT_EQ(VisualTiming::getMillisecondsSinceLastCall(timer), 500u);
    advanceTo(11000);
    EXPECT_EQ(VisualTiming::getMillisecondsSinceLastCall(timer), 200u);
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset(timer), 1000u);
}

TEST_F(VisualTimingTest, ResetStartsTheTimerAgainAtTheSample) {
    VisualTiming::resetTimer("trackPlayStart");
    advanceTo(13000);
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset("trackPlayStart"), 3000u);
    VisualTiming::resetTimer("trackPlayStart");
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset("trackPlayStart"), 0u);
    advanceTo(13040);
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset("trackPlayStart"), 40u);
}

TEST_F(VisualTimingTest, NamesReachTheSameTimerAndIdentifiersArePrivate) {
    VisualTiming::resetTimer("shared");
    VisualIdentifier privateTimer;
    VisualTiming::resetTimer(privateTimer);
    advanceTo(10100);
    VisualTiming::resetTimer("shared");
    advanceTo(10200);
    // The second reset by name moved the shared timer to 10100, while the private one still counts
    // from 10000.
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset("shared"), 100u);
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset(privateTimer), 200u);
}

TEST_F(VisualTimingTest, DisposeForgetsEveryTimer) {
    VisualTiming::resetTimer("kept");
    advanceTo(12000);
    VisualTiming::dispose();
    VisualTiming::update();
    // A timer that had survived would read 2000 here. The query creates a new one at 12000, as the
    // 10 ms at 12010 confirm.
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset("kept"), 0u);
    advanceTo(12010);
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset("kept"), 10u);
}

TEST_F(VisualTimingTest, NothingMovesWithoutUpdate) {
    VisualIdentifier timer;
    VisualTiming::resetTimer(timer);
    VisualTiming::setManualSampleInMS(20000);
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset(timer), 0u);
    VisualTiming::update();
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset(timer), 10000u);
}

TEST_F(VisualTimingTest, ForgottenTimerStartsAgainAtZero) {
    VisualIdentifier timer;
    VisualTiming::resetTimer(timer);
    advanceTo(10500);
    VisualTiming::forgetTimer(timer);
    // Without the forgetting this would read 500; the query creates the timer anew at the present
    // sample.
    EXPECT_EQ(VisualTiming::getMillisecondsSinceReset(timer), 0u);
}

TEST(VisualTimingSystemClockTest, SystemClockNeverRunsBackwards) {
    VisualTiming::setManualClock(false);
    VisualTiming::dispose();
    VisualIdentifier timer;
    VisualTiming::update();
    VisualTiming::resetTimer(timer);
    uint32_t previous = 0;
    for (int i = 0; i < 1000; ++i) {
        VisualTiming::update();
        const uint32_t now = VisualTiming::getMillisecondsSinceReset(timer);
        // Equal readings are allowed, as many rounds fit into one millisecond.
        ASSERT_GE(now, previous);
        previous = now;
    }
    VisualTiming::dispose();
}
