// The lyrics' action on its own: the progress it scrolls to, the strength of its fades and the room
// it takes. The fades run through the animation registry, stepped by hand.
#include "Actions/TrackLyrics.h"
#include "Actions/VisualTextAutoScrollView.h"
#include "Tools/VisualString.h"
#include "TrackTextFixture.h"
#include "VisualStyledString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Vavavo;

namespace {

// For samples taken during a fade and for scaled colours; the start and end of a fade are compared
// exactly.
constexpr double kStrengthTolerance = 0.01;

class TrackLyricsTest : public TrackTextFixture {
protected:
    void SetUp() override {
        TrackTextFixture::SetUp();
        // Made after the fixture has set up the canvas, clock and preferences, and released before
        // they go.
        action = std::make_unique<TrackLyrics>();
    }

    // The view's images go while the canvas is still there.
    void TearDown() override {
        action.reset();
        TrackTextFixture::TearDown();
    }

    // The style is fetched at the time of the call, so a test that wants other preferences sets
    // them first.
    static VisualStyledString lyricsText(const char* text) {
        VisualStyledString styled;
        styled.setString(VisualString(text));
        styled.setStyle(TrackLyrics::getTrackLyricsStringStyle());
        return styled;
    }

    // Steps the clock and the animations only. Unlike renderAt it runs no render pass, so no actor
    // takes part and the action is seen alone.
    static void frameAt(int64_t ms) {
        at(ms);
        VisualAnimationRegistry::doAnimations();
    }

    // The fades show in the effective alpha, while the plain alpha stays at 1. There must be a
    // view.
    double strength() const { return action->getView()->getStyle().fontColor.effectiveA; }

    std::unique_ptr<TrackLyrics> action;
};

struct ProgressCase {
    uint32_t position;
    uint32_t remaining;
    float progress;
};

class TrackLyricsProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(TrackLyricsProgress, IsThePlayedShareOfTheTrack) {
    // Progress is position / (position + remaining), for example 45000 / 180000 = 0.25.
    EXPECT_FLOAT_EQ(TrackLyrics::computeProgress(GetParam().position, GetParam().remaining),
                    GetParam().progress);
}

// The first row must give 0 although its sum is 0 and cannot be divided by. In the last row the
// sum is 8000000000, beyond 32 bits; wrapped, it would be 3705032704 and the progress above 1.
INSTANTIATE_TEST_SUITE_P(Table, TrackLyricsProgress,
                         ::testing::Values(ProgressCase{0, 0, 0.0f}, ProgressCase{0, 180000, 0.0f},
                                           ProgressCase{45000, 135000, 0.25f}, ProgressCase{180000, 0, 1.0f},
                                           ProgressCase{1, 0, 1.0f}, // a stream: the rest is unknown
                                           ProgressCase{4000000000u, 4000000000u, 0.5f}));

TEST_F(TrackLyricsTest, NewLyricsStartInvisibleAndAFadeRaisesThemOnACosine) {
    const VisualStyledString text = lyricsText("Alpha\nBeta");
    action->setStyledString(&text);
    ASSERT_NE(action->getView(), nullptr);
    EXPECT_EQ(strength(), 0.0);
    EXPECT_EQ(action->getView()->getStyle().fontColor.a, 1.0) << "the colour itself is kept";
    action->fade(1000, 1.0, nullptr, nullptr);
    frameAt(0);
    EXPECT_EQ(strength(), 0.0);
    frameAt(250);
    // A quarter of the way the cosine gives about 0.146, where a straight line would give 0.25, so
    // this sample tells the two curves apart.
    EXPECT_NEAR(strength(), 0.5 - 0.5 * std::cos(3.14159265 * 0.25), kStrengthTolerance);
    frameAt(500);
    EXPECT_NEAR(strength(), 0.5, kStrengthTolerance);
    frameAt(1001);
    EXPECT_EQ(strength(), 1.0);
}

TEST_F(TrackLyricsTest, AColourChangedDuringAFadeShowsAtOnce) {
    const VisualStyledString text = lyricsText("Alpha");
    action->setStyledString(&text);
    action->fade(1000, 1.0, nullptr, nullptr);
    // The first frame comes at 500 and still finds half strength, so the fade counts from the
    // clock's sample when fade was called, 0, and not from its first frame.
    frameAt(500);
    setPreference(kTrackLyricsFontColorGreenFloat, 0.0f);
    // The same time again: the strength stays at 0.5 and only the colour can differ. Red becomes 1
    // x 0.5 and green 0 x 0.5.
    frameAt(500);
    const RGBAColor color = action->getView()->getStyle().fontColor;
    EXPECT_NEAR(color.effectiveR, 0.5, kStrengthTolerance);
    EXPECT_EQ(color.effectiveG, 0.0);
}

// A new layout (a resized canvas) keeps the strength the fades left: dimmed lyrics stay dimmed.
TEST_F(TrackLyricsTest, AReshapeTakesTheColourWithOpaqueAlphaAtThePresentStrength) {
    // An alpha other than 1, to show that the layout replaces it with 1 and leaves transparency to
    // the fades.
    setPreference(kTrackLyricsFontColorAlphaFloat, 0.5f);
    const VisualStyledString text = lyricsText("Alpha");
    action->setStyledString(&text);
    action->reshape();
    EXPECT_EQ(action->getView()->getStyle().fontColor.a, 1.0);
    EXPECT_EQ(strength(), 0.0) << "new lyrics stay invisible until a fade raises them";
    action->fade(1000, 1.0, nullptr, nullptr);
    frameAt(0);
    frameAt(1001);
    // Runs from 1001 to 2001, so the frame at 2002 has the final 0.15 in place before the reshape.
    action->fade(1000, 0.15, nullptr, nullptr);
    frameAt(1001);
    frameAt(2002);
    action->reshape();
    const RGBAColor color = action->getView()->getStyle().fontColor;
    EXPECT_EQ(color.a, 1.0);
    EXPECT_NEAR(color.effectiveA, 0.15, kStrengthTolerance);
    EXPECT_NEAR(color.effectiveR, 0.15, kStrengthTolerance);
}

TEST_F(TrackLyricsTest, AFadeOfNoDurationEndsAfterOneMillisecondAndCallsBack) {
    const VisualStyledString text = lyricsText("Alpha");
    action->setStyledString(&text);
    int calls = 0;
    // The lambda captures nothing and reaches the counter through the user data pointer. The frame
    // at 2 shows that the callback does not come a second time.
    action->fade(
        0, 1.0, [](VisualAnimationComponent*, void* userData) { ++*static_cast<int*>(userData); }, &calls);
    frameAt(0);
    frameAt(1);
    frameAt(2);
    EXPECT_EQ(strength(), 1.0);
    EXPECT_EQ(calls, 1);
}

TEST_F(TrackLyricsTest, ClearingStopsTheFadeAndRemovesTheView) {
    const VisualStyledString text = lyricsText("Alpha");
    action->setStyledString(&text);
    action->fade(1000, 1.0, nullptr, nullptr);
    // The running fade is registered under the action's owner and this property. It has to go with
    // the view, since a later step would otherwise work on a view that no longer exists.
    ASSERT_NE(VisualAnimationRegistry::getAnimation(action->getAnimationOwner(), kCustomAnimatedProperty),
              nullptr);
    action->clear();
    EXPECT_EQ(VisualAnimationRegistry::getAnimation(action->getAnimationOwner(), kCustomAnimatedProperty),
              nullptr);
    EXPECT_EQ(action->getView(), nullptr);
    EXPECT_EQ(action->getHeightInPixels(), 0);
    frameAt(500); // nothing left to call back into
    action->reshape();
    ASSERT_NE(action->getView(), nullptr) << "the lyrics stay and come back with a reshape";
    EXPECT_GT(action->getHeightInPixels(), 0);
}

TEST_F(TrackLyricsTest, ATitleTallerThanTheCanvasLeavesTheLyricsNoRoom) {
    // 240 - 1000 - 20 is negative and would wrap to a huge height in unsigned arithmetic; the room
    // has to stop at 0. The view itself still exists.
    VisualSharedStore::setValue(kTrackInfoTextureHeight, 1000);
    const VisualStyledString text = lyricsText("Alpha");
    action->setStyledString(&text);
    EXPECT_EQ(action->getView()->getMaxHeight(), 0u);
    EXPECT_EQ(action->getHeightInPixels(), 0);
}

} // namespace
