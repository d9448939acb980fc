// The lyrics on stage, driven the way the plug-in drives them: lyrics stored by the reader and
// announced, the settings' and player's notifications posted, render passes at hand-set times.
// The defaults: fade-in on play 5000 ms, dimming on pause 2000 ms, resume 2000 ms, show and hide
// 1000 ms; white text on black.
#include "Actors/TrackLyricsActor.h"
#include "Actions/TrackLyrics.h"
#include "Actions/VisualTextAutoScrollView.h"
#include "LogCapture.h"
#include "Tools/VisualString.h"
#include "TrackTextFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Vavavo;

namespace {

// Full white glyph pixels read 255; scaled strengths are off by blending and the clock's steps.
constexpr int kBrightnessTolerance = 6;

// The value a white pixel shows on black at that strength: 0.5 gives 127.5, rounded to 128, and
// 0.15 gives 38.25, rounded to 38.
int brightness(double strength) {
    return static_cast<int>(std::lround(255.0 * strength));
}

std::string numberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "Line " + std::to_string(i) + "\n";
    }
    return text;
}

class TrackLyricsActorTest : public TrackTextFixture {
protected:
    void SetUp() override {
        TrackTextFixture::SetUp();
        // Three minutes from the start leaves the end of the track far away, so its fade-out stays
        // out of tests that do not move the play position.
        playTrack(180000, 0);
        actor = &actorOnStage<TrackLyricsActor>("TRACKLYRICS");
    }

    // The lyrics reader's result reaches the actor: one pass asks for the style and posts the text,
    // the next delivers it.
    void lyricsArriveAt(int64_t ms, const char* text) {
        // Stored before the key is posted, because the key carries no text of its own.
        VisualSharedStore::setLyricsOfCurrentTrack(VisualString(text));
        VisualNotification::postKey(kLyricsAreAvailableInMetadataMsg);
        renderAt(ms);
        renderAt(ms);
    }

    void post(VisualNotificationKey key) { VisualNotification::postKey(key); }

    // Null while no lyrics are laid out, so a test must have delivered lyrics before it reads
    // through this pointer.
    const VisualTextAutoScrollView* view() const { return actor->getTrackLyrics().getView(); }

    // Registered with the stage, which the fixture disposes of in TearDown; the test does not
    // delete it.
    TrackLyricsActor* actor = nullptr;
};

TEST_F(TrackLyricsActorTest, LyricsFadeInOverTheFadeInTimeAndPublishTheirHeight) {
    lyricsArriveAt(0, "Alpha\nBeta\nGamma");
    ASSERT_TRUE(actor->hasLyrics());
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(storedValue(kLyricsTextureHeight), static_cast<int32_t>(view()->getSize().height));
    EXPECT_GT(storedValue(kLyricsTextureHeight), 0);
    EXPECT_LE(inkOfFrame().brightest, kBrightnessTolerance) << "invisible when they arrive";
    // Half of the 5000 ms. The tolerance is tripled because brightness changes fastest in the
    // middle of a fade, where a small step of the clock shows most.
    renderAt(2500);
    EXPECT_NEAR(inkOfFrame().brightest, brightness(0.5), 3 * kBrightnessTolerance);
    renderAt(5001);
    const Ink ink = inkOfFrame();
    EXPECT_GE(ink.brightest, 255 - kBrightnessTolerance);
    // At the top of the canvas: the first glyphs start below the face's internal leading.
    EXPECT_GE(ink.top, kCanvasHeight - 8);
    // Rows count from the bottom here, so a block hanging from the top edge ends at canvas height
    // minus its own height, and no ink may lie below that.
    EXPECT_GE(ink.bottom, kCanvasHeight - view()->getSize().height);
}

TEST_F(TrackLyricsActorTest, PausingDimsTheLyricsTo15PercentAndResumingBringsThemBack) {
    lyricsArriveAt(0, "Alpha\nBeta\nGamma");
    renderAt(6000);
    // Posting only queues the key. The pass at 6000 delivers it and starts the dimming there,
    // which puts the end at 8000 and makes 8001 the first sample past it.
    post(kAudioPlayPausedEvt);
    renderAt(6000);
    EXPECT_GE(inkOfFrame().brightest, 255 - kBrightnessTolerance) << "the dimming starts at full strength";
    renderAt(8001);
    EXPECT_NEAR(inkOfFrame().brightest, brightness(0.15), kBrightnessTolerance);
    renderAt(9000);
    EXPECT_NEAR(inkOfFrame().brightest, brightness(0.15), kBrightnessTolerance) << "and stays dim";
    post(kAudioPlayResumedEvt);
    renderAt(9000);
    // Half of the 2000 ms back from 0.15 to 1: 0.15 + 0.85 / 2 = 0.575.
    renderAt(10000);
    EXPECT_NEAR(inkOfFrame().brightest, brightness(0.575), 3 * kBrightnessTolerance);
    renderAt(11001);
    EXPECT_GE(inkOfFrame().brightest, 255 - kBrightnessTolerance);
}

TEST_F(TrackLyricsActorTest, MissingValueFromTheHostArrivesAsNoLyrics) {
    // Real lyrics come first, so that the height has a value above 0 to fall from and the removal
    // can be seen.
    lyricsArriveAt(0, "Alpha\nBeta");
    ASSERT_GT(storedValue(kLyricsTextureHeight), 0);
    lyricsArriveAt(100, "missing value");
    EXPECT_FALSE(actor->hasLyrics());
    EXPECT_EQ(view(), nullptr);
    EXPECT_EQ(storedValue(kLyricsTextureHeight), 0);
    renderAt(6000);
    EXPECT_EQ(inkOfFrame().count, 0u);
}

class TrackLyricsActorBlankText : public TrackLyricsActorTest,
                                  public ::testing::WithParamInterface<const char*> {};

TEST_P(TrackLyricsActorBlankText, CountsAsNoLyrics) {
    // Without lyrics already in place the checks below would hold even if the blank text were
    // ignored.
    lyricsArriveAt(0, "Alpha");
    lyricsArriveAt(100, GetParam());
    EXPECT_FALSE(actor->hasLyrics());
    EXPECT_EQ(view(), nullptr);
    EXPECT_EQ(storedValue(kLyricsTextureHeight), 0);
}

// Covers the empty string as well as text made of spaces, line breaks, tabs and carriage returns
// only.
INSTANTIATE_TEST_SUITE_P(Table, TrackLyricsActorBlankText, ::testing::Values("", " ", "\n\n", " \t\r\n "));

TEST_F(TrackLyricsActorTest, HidingFadesTheLyricsOutAndRemovesThemShowingAgainTakesNewLyrics) {
    lyricsArriveAt(0, "Alpha\nBeta");
    renderAt(6000);
    // The preference is stored before the message goes out, so that a read during the handling
    // finds the new value.
    setPreference(kHideLyricsPref, true);
    post(kNoShowLyricsMsg);
    renderAt(6000);
    // The hide fade began at 6000 and takes 1000 ms. The state stays on until it ends, since an
    // actor switched off early would cut the fade short.
    renderAt(6500);
    EXPECT_NEAR(inkOfFrame().brightest, brightness(0.5), 3 * kBrightnessTolerance) << "half-way out";
    EXPECT_EQ(actor->getState(), kVisActOn);
    renderAt(7001);
    EXPECT_EQ(actor->getState(), kVisActOff);
    EXPECT_FALSE(actor->hasLyrics());
    EXPECT_EQ(storedValue(kLyricsTextureHeight), 0);
    renderAt(7100);
    EXPECT_EQ(inkOfFrame().count, 0u);

    setPreference(kHideLyricsPref, false);
    post(kShowLyricsMsg);
    renderAt(8000);
    EXPECT_EQ(actor->getState(), kVisActOn);
    EXPECT_EQ(inkOfFrame().count, 0u) << "the old lyrics are gone";
    // Hiding dropped the text for good, so showing needs a fresh arrival; 14000 lies past its
    // fade-in, which ends at 13000.
    lyricsArriveAt(8000, "Alpha\nBeta");
    renderAt(14000);
    EXPECT_GE(inkOfFrame().brightest, 255 - kBrightnessTolerance);
}

TEST_F(TrackLyricsActorTest, WithoutLyricsHidingAndShowingOnlySwitchTheState) {
    post(kNoShowLyricsMsg);
    // With nothing to fade, the state changes in the very pass that delivers the message, with no
    // 1000 ms wait.
    renderAt(0);
    EXPECT_EQ(actor->getState(), kVisActOff);
    post(kShowLyricsMsg);
    renderAt(0);
    EXPECT_EQ(actor->getState(), kVisActOn);
}

TEST_F(TrackLyricsActorTest, HiddenLyricsAreTakenButNotDrawnUntilShown) {
    setPreference(kHideLyricsPref, true);
    post(kNoShowLyricsMsg);
    renderAt(0);
    lyricsArriveAt(0, "Alpha\nBeta");
    EXPECT_TRUE(actor->hasLyrics());
    renderAt(6000);
    EXPECT_EQ(inkOfFrame().count, 0u);
    setPreference(kHideLyricsPref, false);
    post(kShowLyricsMsg);
    renderAt(6000);
    // Showing uses the 1000 ms show time and not the 5000 ms fade-in on play, which would leave
    // the text far from full strength at 7001.
    renderAt(7001);
    EXPECT_GE(inkOfFrame().brightest, 255 - kBrightnessTolerance);
}

TEST_F(TrackLyricsActorTest, TheLyricsScrollFromTheFirstLineToTheLastOverTheTrack) {
    playTrack(100000, 0);
    lyricsArriveAt(0, numberedLines(60).c_str());
    renderAt(6000);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->getFirstVisibleLine(), 0u);
    EXPECT_EQ(view()->getScrollOffsetInPixels(), 0.0);
    // The scroll follows the play position, which is set separately from the render clock: 50000
    // of 100000 ms is a progress of 0.5 although the pass runs at 7000.
    VisualPlayerState::getInstance()->setTrackPlayPositionInMS(50000);
    renderAt(7000);
    // Wide bounds around the middle of the 60 lines, because the exact lines depend on the height
    // of the font.
    EXPECT_GT(view()->getFirstVisibleLine(), 10u);
    EXPECT_LT(view()->getLastVisibleLine(), 50u);
    VisualPlayerState::getInstance()->setTrackPlayPositionInMS(100000);
    renderAt(8000);
    EXPECT_EQ(view()->getLastVisibleLine(), 59u);
}

TEST_F(TrackLyricsActorTest, AStreamShowsTheLyricsScrolledToTheEndOnceItPlays) {
    // A total time of 0 stands for a stream, whose remaining time is therefore 0 too.
    playTrack(0, 0);
    lyricsArriveAt(0, numberedLines(60).c_str());
    renderAt(100);
    EXPECT_EQ(view()->getFirstVisibleLine(), 0u) << "with position and remaining time 0 the progress is 0";
    // Position 10 with 0 remaining gives 10 / 10, a progress of 1, so the view jumps to the last
    // line.
    VisualPlayerState::getInstance()->setTrackPlayPositionInMS(10);
    renderAt(200);
    EXPECT_EQ(view()->getLastVisibleLine(), 59u);
}

TEST_F(TrackLyricsActorTest, TheBlockKeepsClearOfTheTitleUnlessTheTitleIsHidden) {
    VisualSharedStore::setValue(kTrackInfoTextureHeight, 50);
    // Sixty lines need more than the room left, so the published height equals the maximum: 240 -
    // 50 - 20 = 170.
    lyricsArriveAt(0, numberedLines(60).c_str());
    EXPECT_EQ(view()->getMaxHeight(), kCanvasHeight - 50 - 20);
    EXPECT_EQ(storedValue(kLyricsTextureHeight), static_cast<int32_t>(kCanvasHeight - 70));
    setPreference(kHideTrackInfoPref, true);
    // The message makes the actor work out its room again. With the title hidden the whole 240
    // rows are available, although the test leaves the 50 in the store.
    post(kTrackInfoTextureChangedMsg);
    renderAt(0);
    EXPECT_EQ(view()->getMaxHeight(), kCanvasHeight);
}

TEST_F(TrackLyricsActorTest, StoppingRemovesTheLyricsAndPublishesHeightZero) {
    lyricsArriveAt(0, "Alpha");
    post(kAudioPlayStoppedEvt);
    // One pass is enough: a stop takes the lyrics away without a fade.
    renderAt(100);
    EXPECT_FALSE(actor->hasLyrics());
    EXPECT_EQ(view(), nullptr);
    EXPECT_EQ(storedValue(kLyricsTextureHeight), 0);
}

TEST_F(TrackLyricsActorTest, TheEndOfTheTrackFadesTheLyricsOutOverTheRemainingTime) {
    playTrack(20000, 0);
    lyricsArriveAt(0, "Alpha");
    renderAt(6000);
    // Clock and play position are moved together by hand. The fade lasts the 4000 ms that remain,
    // so 18000 is its middle and 20001 lies just past its end.
    VisualPlayerState::getInstance()->setTrackPlayPositionInMS(16000);
    renderAt(16000); // the fade-out is due: 4000 ms remain, less than the 5000 ms lead time
    renderAt(18000);
    EXPECT_NEAR(inkOfFrame().brightest, brightness(0.5), 3 * kBrightnessTolerance);
    renderAt(20001);
    EXPECT_LE(inkOfFrame().brightest, kBrightnessTolerance);
}

TEST_F(TrackLyricsActorTest, TheStyleRequestIsAnsweredFromThePreferences) {
    setPreference(kTrackLyricsAlignment, "left");
    setPreference(kTrackLyricsFontSize, 24);
    VisualNotification request;
    request.setKey(kGetTrackLyricsStringStyleMsg);
    // Called directly instead of through the queue, because the answer comes back as the object of
    // this same notification. The cast gives null if there is no answer or one of another type.
    actor->handleNotification(request);
    const auto* style = dynamic_cast<const VisualStringStyle*>(request.getObject());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->horizontalAlignment, VisualStringStyle::kLeftAligned);
    EXPECT_EQ(style->fontSize, 24.0);
    // Not set by this test, so the name comes from the default preferences.
    EXPECT_STREQ(style->fontName, "Tahoma");
}

TEST_F(TrackLyricsActorTest, AKeyItDoesNotHandleIsLogged) {
    LogCapture capture;
    VisualNotification notification;
    notification.setKey(kBeatImpulseEvt);
    actor->handleNotification(notification);
    if (LogCapture::isAvailable()) {
        ASSERT_FALSE(capture.texts().empty());
        // The whole message is compared, path and line number included, so a change to either in
        // the logged text must be made here too.
        EXPECT_EQ(
            capture.texts().back(),
            "Err: Unhandled Notification kBeatImpulseEvt in file: ..\\..\\source\\Actors\\TrackLyricsActor "
            "(line: 265) [Vavavo::TrackLyricsActor::handleNotification])");
    }
}

} // namespace
