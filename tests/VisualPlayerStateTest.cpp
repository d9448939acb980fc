/*
 * Checks how the player state and the audio lab together derive remaining time, visibility and the
 * moment to fade out. The track's total goes into the lab and the play position into the state,
 * and both must then report the same remainder. The three classes are process-wide singletons, so
 * the fixture disposes them around each test and fetches its pointers afterwards.
 */
#include "VisualPlayerState.h"
#include "VisualAudioLab.h"
#include "VisualPreferences.h"

#include <gtest/gtest.h>

using namespace Vavavo;

namespace {

class VisualPlayerStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Disposal comes before getInstance(), or the pointers would refer to instances that are
        // about to go. The defaults are registered in between, so both objects start with them in
        // place.
        VisualPlayerState::dispose();
        VisualAudioLab::dispose();
        VisualPreferences::dispose();
        VisualPreferences::setDefaultValues();
        state = VisualPlayerState::getInstance();
        lab = VisualAudioLab::getInstance();
    }
    void TearDown() override {
        VisualPlayerState::dispose();
        VisualAudioLab::dispose();
        VisualPreferences::dispose();
    }
    VisualPlayerState* state = nullptr;
    VisualAudioLab* lab = nullptr;
};

} // namespace

TEST_F(VisualPlayerStateTest, StartsNotPlayingAndNotShowing) {
    EXPECT_EQ(state->getAudioPlayState(), kAudioIsNotPlaying);
    EXPECT_EQ(state->getShowMode(), kIsNotShowing);
    EXPECT_EQ(state->getTrackPlayPositionInMS(), 0u);
}

TEST_F(VisualPlayerStateTest, ShowingMeansBitZeroOfTheShowMode) {
    const struct {
        PlayerShowMode mode;
        bool showing;
    } cases[] = {{kIsNotShowing, false},
                 {kIsShowingInWindow, true},
                 {kIsShowingInFullScreen, true},
                 {kErrorState, false}};
    // kErrorState differs from kIsNotShowing and still has to count as not showing.
    for (const auto& c : cases) {
        state->setShowMode(c.mode);
        EXPECT_EQ(state->isShowing(), c.showing) << c.mode;
    }
}

TEST_F(VisualPlayerStateTest, RemainingTimeNeverGoesBelowZero) {
    const struct {
        uint32_t total;
        uint32_t position;
        uint32_t remaining;
        bool known;
    } cases[] = {{180000, 60000, 120000, true},
                 {180000, 200000, 0, true},
                 {180000, 180000, 0, true},
                 {0, 5000, 0, false}};
    // At 200000 of 180000 an unsigned subtraction would wrap, so the result has to clamp to 0. A
    // total of 0 also gives 0, and just the known flag tells it from a finished track.
    for (const auto& c : cases) {
        lab->setTotalTimeOfCurrentTrack(c.total);
        state->setTrackPlayPositionInMS(c.position);
        EXPECT_EQ(state->getRemainingAudioTime(), c.remaining) << c.total << "/" << c.position;
        EXPECT_EQ(lab->getRemainingTimeOfCurrentTrack(), c.remaining);
        EXPECT_EQ(state->remainingAudioTimeIsKnown(), c.known);
    }
}

TEST_F(VisualPlayerStateTest, FadeOutIsDueOncePerTrackWhenLessThanTheLeadTimeRemains) {
    lab->setTotalTimeOfCurrentTrack(180000);
    state->setTrackPlayPositionInMS(175000); // exactly 5000 remain: not less than the lead time
    EXPECT_FALSE(state->fadeOutEventShouldBeSent());
    // 4999 ms remain. The first true answer uses the event up, so asking is not free of side
    // effects.
    state->setTrackPlayPositionInMS(175001);
    EXPECT_TRUE(state->fadeOutEventShouldBeSent());
    EXPECT_FALSE(state->fadeOutEventShouldBeSent());
    state->setTrackPlayPositionInMS(178000);
    EXPECT_FALSE(state->fadeOutEventShouldBeSent());
}

TEST_F(VisualPlayerStateTest, SeekingBackOutOfTheFadeOutZoneAllowsOneMoreFadeOut) {
    lab->setTotalTimeOfCurrentTrack(180000);
    state->setTrackPlayPositionInMS(178000);
    ASSERT_TRUE(state->fadeOutEventShouldBeSent());
    // 10000 ms remain here, which is outside the zone and rearms the event.
    state->setTrackPlayPositionInMS(170000);
    state->setTrackPlayPositionInMS(179000);
    EXPECT_TRUE(state->fadeOutEventShouldBeSent());
}

TEST_F(VisualPlayerStateTest, PlayStartRearmsTheFadeOutWithoutAnyPositionChange) {
    lab->setTotalTimeOfCurrentTrack(180000);
    state->setTrackPlayPositionInMS(178000);
    ASSERT_TRUE(state->fadeOutEventShouldBeSent());
    // A resume continues the same track and must not rearm; a start must.
    state->setAudioPlayState(kAudioPlayResumed);
    EXPECT_FALSE(state->fadeOutEventShouldBeSent());
    state->setAudioPlayState(kAudioPlayStarted);
    EXPECT_TRUE(state->fadeOutEventShouldBeSent());
}

TEST_F(VisualPlayerStateTest, WithoutTotalTimeTheFadeOutIsNeverDue) {
    lab->setTotalTimeOfCurrentTrack(0);
    state->setTrackPlayPositionInMS(0);
    EXPECT_FALSE(state->fadeOutEventShouldBeSent());
    EXPECT_EQ(state->getRemainingAudioTime(), 0u);
}
