// The play position the host reports with its pulses.
#include "canvas/PlayClock.h"

#include <gtest/gtest.h>

using DararizudHost::PlayClock;

// The clock adds up only the time spent running: 1000 to 1300 gives 300, the stop holds it until
// 9000, and 100 more after the resume make 400.
TEST(PlayClockTest, RunsFromZeroWhilePlayingAndStandsStillWhenStopped) {
    PlayClock clock;
    EXPECT_EQ(clock.position(500), 0u);
    clock.start(1000);
    EXPECT_EQ(clock.position(1250), 250u);
    clock.stop(1300);
    EXPECT_FALSE(clock.isRunning());
    EXPECT_EQ(clock.position(9000), 300u);
    clock.resume(9000);
    EXPECT_EQ(clock.position(9100), 400u);
}

TEST(PlayClockTest, JumpKeepsWhetherItRuns) {
    PlayClock clock;
    clock.start(0);
    clock.setPosition(60000, 100);
    EXPECT_EQ(clock.position(150), 60050u);
    clock.stop(150);
    clock.setPosition(5, 200);
    EXPECT_EQ(clock.position(900), 5u);
}

TEST(PlayClockTest, ResumingWhilePlayingChangesNothing) {
    PlayClock clock;
    clock.start(0);
    clock.resume(400);
    // A resume that began anew at 400 would give 100 here.
    EXPECT_EQ(clock.position(500), 500u);
}

TEST(PlayClockTest, PositionNeverGoesPastTheLargestMillisecondCount) {
    PlayClock clock;
    clock.setPosition(UINT32_MAX - 10, 0);
    clock.resume(0);
    // Plain 32-bit addition would wrap round to 989; the position has to stop at the largest
    // value.
    EXPECT_EQ(clock.position(1000), UINT32_MAX);
}
