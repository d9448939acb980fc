// The track title on stage, driven the way the plug-in drives it: the track information posted as
// the render pass posts it, the settings' and player's notifications posted, render passes at
// hand-set times. The defaults: fade-in on play 5000 ms, pulse passes of 2000 ms, show and hide
// 1000 ms; the text in corner colours (0.1, 0.5, 1.0), so its brightest pixels are blue.
#include "Actors/TrackTitleActor.h"
#include "Actions/TrackTitle.h"
#include "LogCapture.h"
#include "Tools/VisualString.h"
#include "TrackTextFixture.h"
#include "VisualStageBox.h"
#include "VisualStyledString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace Vavavo;

namespace {

// Opacities sampled at frames of the clock; blending and the clock's steps.
constexpr double kOpacityTolerance = 0.03;
constexpr int kBrightnessTolerance = 6;

// Widens one char to one 16-bit unit, which is right for ASCII only; a character of several UTF-8
// bytes would come out as several wrong units.
std::vector<uint16_t> units(const std::string& ascii) {
    return std::vector<uint16_t>(ascii.begin(), ascii.end());
}

// Hears what the title announces.
class AnnouncementListener : public VisualActor {
public:
    AnnouncementListener() { setName("TITLELISTENER"); }
    void show(const VisualPlayerState&) override {}
    // Counts whatever key arrives, so the number means title announcements only because makeActor
    // registers the listener for that one key.
    void handleNotification(VisualNotification&) override { ++announcements; }
    int announcements = 0;
};

class TrackTitleActorTest : public TrackTextFixture {
protected:
    void SetUp() override {
        TrackTextFixture::SetUp();
        playTrack(180000, 0);
    }

    // Not part of SetUp, so that a test can store preferences before the actor is initialised; one
    // hidden by the settings starts switched off. A second call in the same test needs the stage
    // disposed of first, as the loop over two keys does.
    void makeActor() {
        actor = &actorOnStage<TrackTitleActor>("TRACKTITLE");
        listener = new AnnouncementListener;
        VisualStageControl::registerActor(listener);
        VisualStageControl::registerObserverForNotification(listener, kTrackInfoTextureChangedMsg);
    }

    static void setTrack(const std::string& artist, const std::string& name) {
        const std::vector<uint16_t> artistUnits = units(artist);
        const std::vector<uint16_t> nameUnits = units(name);
        // Artist and name are gathered as incoming values and become the current track with the
        // commit. Clearing first keeps values of an earlier track from mixing in.
        VisualSharedStore::clearIncoming();
        VisualSharedStore::setIncomingArtist(artistUnits.data(), static_cast<uint32_t>(artistUnits.size()));
        VisualSharedStore::setIncomingName(nameUnits.data(), static_cast<uint32_t>(nameUnits.size()));
        VisualSharedStore::commitIncoming();
    }

    // The track information as a track start posts it: one pass renders the text, the next delivers it.
    void titleArrivesAt(int64_t ms, const std::string& artist = "Artist", const std::string& name = "Name") {
        setTrack(artist, name);
        // Posts the information of the current track, so the new one must be committed before
        // this.
        VisualMainAction::postTrackInfoOfCurrentAudioData();
        renderAt(ms);
        renderAt(ms);
    }

    void post(VisualNotificationKey key) { VisualNotification::postKey(key); }

    TrackTitle& title() const { return actor->getTrackTitle(); }
    double opacity() const { return title().getOpacityValue(); }

    // The pixel size of the text the title would show for artist and name.
    static PixelSize textSize(const std::string& text) {
        VisualStyledString styled;
        styled.setString(VisualString(text.c_str()));
        // Asked for in each call, so the size follows the preferences of the moment. Call it after
        // a font change to get the new size.
        styled.setStyle(TrackTitle::getTrackInfoStringStyle());
        return styled.bitmapPixelRect(kCanvasWidth, kCanvasHeight);
    }

    // Belongs to the stage like the listener; both pointers are stale once the stage is disposed
    // of.
    TrackTitleActor* actor = nullptr;
    AnnouncementListener* listener = nullptr; // owned by the stage
};

TEST_F(TrackTitleActorTest, ANewTitleSitsCentredAtTheBottomPublishesItsHeightAndFadesIn) {
    makeActor();
    titleArrivesAt(0);
    ASSERT_TRUE(actor->hasTexture());
    // The expected size is measured from the joined text, so the test does not depend on the
    // metrics of the installed font.
    const PixelSize size = textSize("Artist : Name");
    ASSERT_GT(size.height, 0u);
    EXPECT_EQ(storedValue(kTrackInfoTextureHeight), static_cast<int32_t>(size.height));
    EXPECT_EQ(title().getTrackInfoTextureHeightInPixels(), size.height);
    EXPECT_NEAR(opacity(), 0.0, kOpacityTolerance);
    EXPECT_LE(inkOfFrame().brightest, kBrightnessTolerance);

    renderAt(2500);
    // Counted only now because the announcement goes through the queue and reaches the listener in
    // a later pass.
    EXPECT_EQ(listener->announcements, 1) << "the change is announced";
    EXPECT_NEAR(opacity(), 0.5, kOpacityTolerance);
    renderAt(5001);
    EXPECT_EQ(opacity(), 1.0);
    const Ink ink = inkOfFrame();
    EXPECT_GE(ink.brightest, 255 - kBrightnessTolerance);
    EXPECT_LE(ink.top, size.height + 1) << "within the title's rows at the bottom";
    EXPECT_NEAR(static_cast<double>(ink.left + ink.right) / 2.0, kCanvasWidth / 2.0, 6.0) << "centred";
    // Starts two rows above the title's height, leaving a small margin for the edge, and expects
    // the rest of the canvas to be black.
    EXPECT_EQ(inkIn(0, size.height + 2, kCanvasWidth, kCanvasHeight).count, 0u);
}

TEST_F(TrackTitleActorTest, APausedTitlePulsatesAndResumingBringsItBackToFull) {
    makeActor();
    titleArrivesAt(0);
    renderAt(6000);
    post(kAudioPlayPausedEvt);
    renderAt(6000);
    // Mirrored passes of 2000 ms from the present opacity: down to 0, up to 1, down again.
    double lowest = 1.0;
    // Tracked only after the opacity has been near 0; otherwise the full opacity at the start
    // would pass for the way back up.
    double highestAfterLowest = 0.0;
    // From 6000 the first pass ends at 8000 with 0 and the second at 10000 with 1, so the loop
    // covers one whole swing.
    for (int64_t ms = 6100; ms <= 10000; ms += 100) {
        renderAt(ms);
        lowest = std::min(lowest, opacity());
        if (lowest < 0.05) {
            highestAfterLowest = std::max(highestAfterLowest, opacity());
        }
    }
    EXPECT_LT(lowest, kOpacityTolerance);
    EXPECT_GT(highestAfterLowest, 1.0 - kOpacityTolerance);
    // Sets the clock back from 10000. That works because the opacity follows from the clock's
    // sample and not from the number of frames drawn.
    renderAt(8000);
    EXPECT_NEAR(opacity(), 0.0, kOpacityTolerance) << "one pass down takes the pause fade time";
    EXPECT_LE(inkOfFrame().brightest, 2 * kBrightnessTolerance);
    renderAt(9000);
    post(kAudioPlayResumedEvt);
    renderAt(9000);
    const double resumedFrom = opacity();
    // The way back takes the missing share of 5000 ms: from 0.5 that is 2500 ms, so full opacity
    // is due at 11500 and sampled 1 ms later.
    renderAt(9000 + static_cast<int64_t>((1.0 - resumedFrom) * 5000.0) + 1);
    EXPECT_EQ(opacity(), 1.0) << "back to full at the pace of the fade-in";
    // Long after the resume, where a pulse still running would have moved on through several
    // passes.
    renderAt(20000);
    EXPECT_EQ(opacity(), 1.0) << "no more pulsing";
}

TEST_F(TrackTitleActorTest, TheTitleFadesOutWithTheEndOfTheTrack) {
    playTrack(20000, 0);
    makeActor();
    titleArrivesAt(0);
    renderAt(6000);
    VisualPlayerState::getInstance()->setTrackPlayPositionInMS(16000);
    renderAt(16000); // 4000 ms remain: below the 5000 ms lead time, the event is posted and handled
    // The middle of a fade over the 4000 ms that remained at 16000.
    renderAt(18000);
    EXPECT_NEAR(opacity(), 0.5, kOpacityTolerance);
    renderAt(20001);
    EXPECT_EQ(opacity(), 0.0);
    EXPECT_LE(inkOfFrame().brightest, kBrightnessTolerance);
}

TEST_F(TrackTitleActorTest, ShowingAndHidingTakeTheShowTimeFromWhateverOpacity) {
    makeActor();
    titleArrivesAt(0);
    // Stops the fade-in half-way, so that hiding starts from 0.5 and not from full opacity.
    renderAt(2500);
    ASSERT_NEAR(opacity(), 0.5, kOpacityTolerance);
    setPreference(kHideTrackInfoPref, true);
    post(kNoShowTrackInfoMsg);
    renderAt(2500);
    EXPECT_EQ(storedValue(kTrackInfoTextureHeight), 0) << "the room is given up at once";
    // Hiding takes the full 1000 ms from any opacity: half of it brings 0.5 down to 0.25, and the
    // state switches off only when the fade is over at 3500.
    renderAt(3000);
    EXPECT_NEAR(opacity(), 0.25, kOpacityTolerance);
    EXPECT_EQ(actor->getState(), kVisActOn);
    renderAt(3501);
    EXPECT_EQ(actor->getState(), kVisActOff);
    EXPECT_EQ(opacity(), 0.0);
    EXPECT_EQ(inkOfFrame().count, 0u);

    setPreference(kHideTrackInfoPref, false);
    post(kShowTrackInfoMsg);
    // Showing starts at 4000 from 0 and also takes 1000 ms. Its height is published again in this
    // first pass, before anything can be seen.
    renderAt(4000);
    EXPECT_EQ(actor->getState(), kVisActOn);
    EXPECT_GT(storedValue(kTrackInfoTextureHeight), 0);
    renderAt(4500);
    EXPECT_NEAR(opacity(), 0.5, kOpacityTolerance);
    renderAt(5001);
    EXPECT_EQ(opacity(), 1.0);
}

TEST_F(TrackTitleActorTest, ATitleArrivingWhileHiddenWaitsForTheShowMessage) {
    // Stored before the actor is made, so that it is already off before a message reaches it.
    setPreference(kHideTrackInfoPref, true);
    makeActor();
    EXPECT_EQ(actor->getState(), kVisActOff);
    // A mark put in by hand: if the hidden title published a height, or 0, the 7 would be gone.
    VisualSharedStore::setValue(kTrackInfoTextureHeight, 7);
    titleArrivesAt(0);
    EXPECT_TRUE(actor->hasTexture());
    EXPECT_EQ(storedValue(kTrackInfoTextureHeight), 7) << "neither laid out nor published";
    renderAt(6000);
    EXPECT_EQ(inkOfFrame().count, 0u);
    setPreference(kHideTrackInfoPref, false);
    post(kShowTrackInfoMsg);
    renderAt(6000);
    EXPECT_EQ(storedValue(kTrackInfoTextureHeight), static_cast<int32_t>(textSize("Artist : Name").height));
    // The title arrived at 0 but fades in from the show message at 6000, over the show time of
    // 1000 ms.
    renderAt(7001);
    EXPECT_EQ(opacity(), 1.0);
    EXPECT_GE(inkOfFrame().brightest, 255 - kBrightnessTolerance);
}

TEST_F(TrackTitleActorTest, WithoutATitleHidingSwitchesOffAtOnce) {
    makeActor();
    post(kNoShowTrackInfoMsg);
    // There is no title to fade, so the state is off after this one pass.
    renderAt(0);
    EXPECT_EQ(actor->getState(), kVisActOff);
}

TEST_F(TrackTitleActorTest, ANewTrackOrAStopRemovesTheTitleAndItsRoom) {
    for (VisualNotificationKey key : {kAudioPlayTrackChangedEvt, kAudioPlayStoppedEvt}) {
        makeActor();
        titleArrivesAt(0);
        renderAt(6000);
        ASSERT_GT(storedValue(kTrackInfoTextureHeight), 0);
        post(key);
        // Only 100 ms later the title is gone: neither event waits for a fade-out.
        renderAt(6100);
        EXPECT_FALSE(actor->hasTexture());
        EXPECT_EQ(storedValue(kTrackInfoTextureHeight), 0);
        EXPECT_EQ(inkOfFrame().count, 0u);
        // Drops the actor and the listener, so that the second round starts with new ones while
        // the clock goes back to 0.
        VisualStageControl::dispose();
    }
}

TEST_F(TrackTitleActorTest, AResizedCanvasGetsTheTitleRenderedAndLaidOutAnew) {
    makeActor();
    titleArrivesAt(0);
    renderAt(6000);
    resizeCanvas(400, 200);
    VisualMainAction::handleCanvasReshape();
    renderAt(6000); // the reshape: the text is posted for rendering
    renderAt(6000); // rendered
    renderAt(6000); // delivered, fading in anew
    // The title fades in from 0 again after the delivery at 6000, so full opacity is due at 11000.
    renderAt(11001);
    EXPECT_EQ(frame.width, 400u);
    const Ink ink = inkOfFrame();
    EXPECT_GE(ink.brightest, 255 - kBrightnessTolerance);
    // The middle of the new width of 400; a title still placed for the old canvas would sit around
    // 160.
    EXPECT_NEAR(static_cast<double>(ink.left + ink.right) / 2.0, 200.0, 6.0);
}

TEST_F(TrackTitleActorTest, AResizedCanvasDoesNotBringBackATitleTheSettingsHide) {
    makeActor();
    titleArrivesAt(0);
    renderAt(6000);
    setPreference(kHideTrackInfoPref, true);
    post(kNoShowTrackInfoMsg);
    renderAt(6000);
    // The hide fade runs from 6000 to 7000, so the reshape falls in its middle, while the state is
    // still on and the title could be taken for a visible one.
    renderAt(6500); // still fading out when the canvas changes
    VisualMainAction::handleCanvasReshape();
    renderAt(6500); // the reshape: the text is posted for rendering
    renderAt(6500); // rendered
    renderAt(6500); // delivered
    // Past the end of the hide fade and past 11500, where a fade-in wrongly started by the
    // delivery at 6500 would have reached full opacity.
    renderAt(12000);
    EXPECT_EQ(actor->getState(), kVisActOff);
    EXPECT_EQ(inkOfFrame().count, 0u);
    EXPECT_EQ(storedValue(kTrackInfoTextureHeight), 0);
}

TEST_F(TrackTitleActorTest, ATypographyChangeRendersArtistAndNameJoinedByAColon) {
    // A delimiter much wider than the colon, so that a title joined with it would fail the
    // comparison of widths below.
    setPreference(kTrackInfoDisplayItemsDelimiterCharacters, " ~~~~~~~~ ");
    makeActor();
    titleArrivesAt(0);
    setPreference(kTrackInfoFontSize, 16);
    post(kChangeTypographyOfTrackInfoStringMsg);
    // A single pass is enough here, while an arriving title needs two.
    renderAt(100);
    const PixelSize joined = textSize("Artist : Name");
    EXPECT_EQ(title().getStageBox()->getContentPixelWidth(), joined.width);
    EXPECT_EQ(storedValue(kTrackInfoTextureHeight), static_cast<int32_t>(joined.height));

    // With an empty artist the name stands alone, without the colon.
    titleArrivesAt(200, "", "Name");
    post(kChangeTypographyOfTrackInfoStringMsg);
    renderAt(300);
    EXPECT_EQ(title().getStageBox()->getContentPixelWidth(), textSize("Name").width);
}

TEST_F(TrackTitleActorTest, AKeyItDoesNotHandleIsLogged) {
    makeActor();
    // Created after the actor, so that messages from its setup are not captured; the last text is
    // then the one for the unknown key.
    LogCapture capture;
    VisualNotification notification;
    notification.setKey(kBeatImpulseEvt);
    actor->handleNotification(notification);
    if (LogCapture::isAvailable()) {
        ASSERT_FALSE(capture.texts().empty());
        EXPECT_EQ(
            capture.texts().back(),
            "Err: Unhandled Notification kBeatImpulseEvt in file: ..\\..\\source\\Actors\\TrackTitleActor "
            "(line: 286) [Vavavo::TrackTitleActor::handleNotification])");
    }
}

} // namespace
