/*
 * Checks how the cover art actor answers notifications, mostly by sending it one, moving a
 * hand-driven clock and then comparing opacity, actor state and drawn pixels with worked-out
 * values. One fixture owns an actor and a two-tone cover and talks to the actor directly; the
 * other sends host messages through the plug-in's handler and probes the frame that comes back.
 * Stored values such as preferences, texture heights and play positions are set before the actor
 * is made or notified, because they are read at that point. Fades count from the clock's time at
 * the notification, so the clock is set first and a frame is run before a faded value is read.
 */
#include "Actors/CoverArtActor.h"

#include "Actions/CoverArt/CoverArtEffectNone.h"
#include "CoverArtFixture.h"
#include "LogCapture.h"
#include "VisualHostProtocol.h"
#include "VisualMain.h"
#include "VisualMainAction.h"
#include "VisualStageControl.h"

#include <gtest/gtest.h>

#include <thread>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace Vavavo;

namespace {

// A fade at a speed lasts whole milliseconds, so values on its way are close to the exact ones only.
constexpr double kHalfwayTolerance = 1e-3;

// Without reflection and title the 64 x 64 cover spans columns 25 ... 134 and rows 5 ... 114 of the
// 160 x 120 canvas: red above row 60, green below.
class CoverArtActorTest : public CoverArtFixture {
protected:
    void SetUp() override {
        CoverArtFixture::SetUp();
        cover = twoToneCover();
    }

    ::testing::AssertionResult coverIsShownAt(double strength) {
        // The cover is drawn once here and the three checks read that one drawing. The probed
        // areas stop 2 pixels short of the cover's edges and of the seam at row 60, for example
        // columns 27 to 132 of 25 to 134, so that blended edge pixels do not count.
        drawActor(*actor);
        for (const auto& region : {regionIs(27, 62, 133, 113, red(strength), kTolerance),
                                   regionIs(27, 7, 133, 58, green(strength), kTolerance), blackAround()}) {
            if (!region) {
                return ::testing::AssertionResult(region) << " (strength " << strength << ")";
            }
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult nothingIsShown() {
        // The whole canvas is compared without tolerance, so even a faint outline or a nearly
        // transparent cover fails.
        drawActor(*actor);
        return regionIs(0, 0, kCanvasWidth, kCanvasHeight, kBlack, 0);
    }

    ::testing::AssertionResult blackAround() const {
        // Draws nothing itself and reads what the last drawActor left, so it has to be called
        // after one. The strips end 2 pixels outside the cover: columns up to 22 and from 137,
        // rows up to 2 and from 117.
        for (const auto& region : {regionIs(0, 0, 23, kCanvasHeight, kBlack, 0),
                                   regionIs(137, 0, kCanvasWidth, kCanvasHeight, kBlack, 0),
                                   regionIs(0, 0, kCanvasWidth, 3, kBlack, 0),
                                   regionIs(0, 117, kCanvasWidth, kCanvasHeight, kBlack, 0)}) {
            if (!region) {
                return region;
            }
        }
        return ::testing::AssertionSuccess();
    }

    // A new actor with a cover that arrived at start and has faded in completely (5000 ms later).
    void coverFadedIn(int64_t start = 0) {
        // The clock is set before the delivery so that the fade counts from start; a second call
        // in one test needs a later start to keep time going forward. A failing ASSERT leaves only
        // this helper, and the calling test runs on.
        makeActor();
        at(start);
        deliverCover(*actor, *cover);
        frameAt(start + 5000);
        ASSERT_DOUBLE_EQ(opacity(), 1.0);
    }

    // Replaces an earlier actor, which lives until the new one is complete. The hide preference,
    // the effect preference and the show mode are taken up here, so a test sets them before the
    // call.
    void makeActor() { actor = std::make_unique<CoverArtActor>(); }
    double opacity() const { return actor->getCoverAsset().getOpacityValue(); }

    // Total time and play position such that remainingMS remain.
    static void remaining(uint32_t remainingMS) {
        // Remaining 4000 puts the position at 176000. The subtraction is unsigned, so values above
        // 180000 would wrap round. Nothing is announced: the test sends the matching event
        // afterwards.
        VisualAudioLab::getInstance()->setTotalTimeOfCurrentTrack(180000);
        VisualPlayerState::getInstance()->setTrackPlayPositionInMS(180000 - remainingMS);
    }

    std::unique_ptr<VisualImage> cover; // made once the context is current
    std::unique_ptr<CoverArtActor> actor;
};

// The plug-in as a host drives it: registered handler, a 160 x 120 headless canvas and a clock
// stepped by hand. The actor is the stage's own when the cast has one, else one added for the test.
class CoverArtActorOnStageTest : public ::testing::Test {
protected:
    // The clock is put under manual control before the first message, so no part of the plug-in's
    // start sees real time. The messages then follow in the order init, canvas, activate, and each
    // has to succeed before the next is sent.
    void SetUp() override {
        VisualTiming::setManualClock(true);
        advance(1000);
        VisualPluginMessageInfo init{};
        init.init.appCookie = this;
        init.init.appProc = [](void*, VisualCode, HostMessageRecord*) -> VisualStatus {
            return kVisualNoErr;
        };
        ASSERT_EQ(send(kVisualPluginInitMessage, &init), kVisualNoErr);
        canvas.structSize = sizeof(canvas);
        canvas.width = 160;
        canvas.height = 120;
        // A lambda that converts to a plain function pointer can't capture, so the fixture comes
        // in through the cookie. The pixels are copied, 160 * 120 * 4 = 76800 bytes a frame, and
        // each frame replaces the one before.
        canvas.frameProc = [](void* cookie, const uint8_t* pixels, uint32_t width, uint32_t height) {
            static_cast<CoverArtActorOnStageTest*>(cookie)->frame.assign(pixels, pixels + width * height * 4);
        };
        canvas.cookie = this;
        VisualPluginMessageInfo handOver{};
        // The canvas is a member and not a local of SetUp, so the address handed over here stays
        // valid for the draws of the test body and for TearDown.
        handOver.headlessCanvas.canvas = &canvas;
        ASSERT_EQ(send(kVisualPluginHeadlessCanvasMessage, &handOver), kVisualNoErr);
        VisualPluginMessageInfo activate{};
        ASSERT_EQ(send(kVisualPluginActivateMessage, &activate), kVisualNoErr);
        // The lyrics read at activation announces itself from its thread; waiting for it keeps what
        // the passes below handle the same in every run.
        for (long i = 0; i < 100000000 && VisualMainAction::lyricsReaderIsBusy(); ++i) {
            // The loop count bounds the wait: if the reader never becomes idle, the test goes on
            // instead of hanging.
            std::this_thread::yield();
        }
        // The cast gives null both when the cast has no actor of that name and when it is of
        // another class; either way a new one is registered. The fixture keeps a plain pointer and
        // never deletes it.
        actor = dynamic_cast<CoverArtActor*>(VisualStageControl::getActorByName("COVERART"));
        if (actor == nullptr) {
            actor = new CoverArtActor;
            actor->init();
            VisualStageControl::registerActor(actor);
        }
    }

    void TearDown() override {
        // Deactivation comes before cleanup, the reverse of SetUp. The clock is given back last,
        // so both messages are still handled under manual time.
        send(kVisualPluginDeactivateMessage, nullptr);
        send(kVisualPluginCleanupMessage, nullptr);
        VisualTiming::setManualClock(false);
    }

    static VisualStatus send(VisualCode message, VisualPluginMessageInfo* record) {
        return VisualMain::VisualPluginHandler(message, record, nullptr);
    }

    // Works on the running total and not on a time since the test began, so a test moves on by the
    // milliseconds it names, whatever the clock showed before.
    static void advance(int64_t milliseconds) {
        now += milliseconds;
        VisualTiming::setManualSampleInMS(now);
    }

    void draw() { send(kVisualPluginDrawMessage, nullptr); }

    // Rows are stored one after the other from the bottom up with 4 bytes a pixel, of which the
    // first three are returned: pixel (2, 1) starts at byte (160 + 2) * 4 = 648. Nothing is
    // range-checked, so the caller makes sure that a full frame has arrived.
    std::array<int, 3> pixel(uint32_t x, uint32_t y) const {
        const uint8_t* p = &frame[(static_cast<size_t>(y) * canvas.width + x) * 4];
        return {p[0], p[1], p[2]};
    }

    // Shared by all instances of the fixture and never set back, since every test gets a new
    // instance but the clock should not jump backwards between them.
    static inline int64_t now = 0;
    VisualHeadlessCanvas canvas{};
    std::vector<uint8_t> frame;
    CoverArtActor* actor = nullptr; // the stage's
};

} // namespace

TEST_F(CoverArtActorOnStageTest, TheHostsCoverArtIsShownFadedInAfterTheFadeInTime) {
    std::ifstream file(std::string(DARARIZUD_TEST_DATA_DIR) + "/images/picture.png", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that can't be opened reads as no bytes at all, so this also catches a wrong test data
    // directory.
    ASSERT_FALSE(bytes.empty());
    VisualPluginMessageInfo coverArt{};
    // The record takes a pointer to non-const data, hence the cast. The bytes outlive all the
    // draws below, in the first of which the picture is decoded.
    coverArt.coverArt.coverArt = const_cast<char*>(bytes.data());
    coverArt.coverArt.coverArtSize = static_cast<uint32_t>(bytes.size());
    ASSERT_EQ(send(kVisualPluginCoverArtMessage, &coverArt), kVisualNoErr);
    draw(); // decoded
    draw(); // handed to the actor, which starts to fade it in
    ASSERT_TRUE(actor->getCoverArtIsAvailable());
    // A few frames at the same moment let the (empty) lyrics of the activation settle: their news
    // restarts the fade from where it is, which in a real show is a frame later, not 5 s.
    draw();
    draw();
    advance(5000);
    draw();
    // Without a title on screen the 6 x 4 picture becomes 150 x 100 pixels between the side margins;
    // the quadrants are probed at their centres: lower left blue, lower right yellow, upper left red,
    // upper right green. Pixels beside the cover stay black.
    VisualStageBox* box = actor->getCoverAsset().getStageBox();
    // The stage has its origin in the middle of the canvas and one unit is 60 pixels, half the
    // height, on both axes. A left coordinate of -1.25 therefore becomes -75 + 80 = column 5.
    const double left = box->getLeftCoord() * 60.0 + 80.0;
    const double right = box->getRightCoord() * 60.0 + 80.0;
    const double bottom = box->getBottomCoord() * 60.0 + 60.0;
    const double top = box->getTopCoord() * 60.0 + 60.0;
    EXPECT_NEAR(left, 5.0, 1e-6);
    EXPECT_NEAR(right, 155.0, 1e-6);
    EXPECT_NEAR(top - bottom, 100.0, 1e-6);
    // Turns a position within the cover, counted from its lower left corner, into a canvas pixel:
    // 0.25 across gives 5 + 150 * 0.25 = 42.5, cut to column 42.
    const auto at = [&](double fractionX, double fractionY) {
        return std::array<uint32_t, 2>{static_cast<uint32_t>(left + (right - left) * fractionX),
                                       static_cast<uint32_t>(bottom + (top - bottom) * fractionY)};
    };
    // The last two probes lie in the side margins, columns 0 to 4 and 155 to 159, at the cover's
    // middle height, where a cover drawn too wide would show.
    const struct {
        std::array<uint32_t, 2> where;
        std::array<int, 3> color;
    } probes[] = {{at(0.25, 0.25), {0x28, 0x28, 0xC8}},
                  {at(0.75, 0.25), {0xDC, 0xDC, 0x3C}},
                  {at(0.25, 0.75), {0xC8, 0x28, 0x28}},
                  {at(0.75, 0.75), {0x28, 0xC8, 0x28}},
                  {{2, static_cast<uint32_t>((top + bottom) / 2)}, {0, 0, 0}},
                  {{157, static_cast<uint32_t>((top + bottom) / 2)}, {0, 0, 0}}};
    // Has to stop the test when it fails, because pixel() indexes the frame unchecked.
    ASSERT_EQ(frame.size(), 160u * 120u * 4u);
    for (const auto& probe : probes) {
        const std::array<int, 3> found = pixel(probe.where[0], probe.where[1]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(found[c], probe.color[c], 4)
                << "(" << probe.where[0] << ", " << probe.where[1] << ") component " << c;
        }
    }
}

TEST_F(CoverArtActorTest, IsNamedCoverArtAndStartsShownWithTheEffectNone) {
    makeActor();
    EXPECT_STREQ(actor->getName(), "COVERART");
    EXPECT_EQ(actor->getState(), kVisActOn);
    // Full opacity with nothing drawn: before the first cover it is the missing image, not the
    // opacity, that keeps the canvas black.
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    EXPECT_FALSE(actor->getCoverArtIsAvailable());
    ASSERT_NE(actor->getEffect(), nullptr);
    EXPECT_EQ(actor->getEffect()->getType(), kNoneEffect);
    EXPECT_TRUE(nothingIsShown());
}

TEST_F(CoverArtActorTest, HiddenByThePreferencesItStartsOffAndInvisible) {
    setPreference(kHideCoverArtPref, true);
    makeActor();
    EXPECT_EQ(actor->getState(), kVisActOff);
    EXPECT_DOUBLE_EQ(opacity(), 0.0);
}

TEST_F(CoverArtActorTest, TakesTheEffectOfThePreferencesOnlyWhileTheShowRuns) {
    LogCapture capture;
    setPreference(kCoverArtEffectPref, "Flag");
    VisualPlayerState::getInstance()->setShowMode(kIsNotShowing);
    makeActor();
    ASSERT_NE(actor->getEffect(), nullptr);
    EXPECT_EQ(actor->getEffect()->getType(), kNoneEffect);

    VisualPlayerState::getInstance()->setShowMode(kIsShowingInWindow);
    // A second actor is needed because the preferred effect is taken up when an actor is made; the
    // preference itself has not changed since the first one.
    makeActor();
    ASSERT_NE(actor->getEffect(), nullptr);
    EXPECT_EQ(actor->getEffect()->getType(), kFlagEffect);
}

TEST_F(CoverArtActorTest, ANewCoverFadesInCentredAndAsLargeAsTheCanvasAllows) {
    makeActor();
    deliverCover(*actor, *cover);
    EXPECT_TRUE(actor->getCoverArtIsAvailable());
    VisualStageBox* box = actor->getCoverAsset().getStageBox();
    // The 120 rows less 5 pixels of margin at top and bottom leave 110, and a square of that size
    // centred on column 80 runs from 25 to 135.
    EXPECT_NEAR(toPixelX(box->getLeftCoord()), 25.0, 1e-6);
    EXPECT_NEAR(toPixelX(box->getRightCoord()), 135.0, 1e-6);
    EXPECT_NEAR(toPixelY(box->getBottomCoord()), 5.0, 1e-6);
    EXPECT_NEAR(toPixelY(box->getTopCoord()), 115.0, 1e-6);

    // The fade is linear over 5000 ms, so the strength is ms / 5000, held at 1 from then on. At 0
    // ms the cover's place has to be black although the cover is already there.
    const struct {
        int64_t ms;
        double strength;
    } steps[] = {{0, 0.0}, {1000, 0.2}, {2500, 0.5}, {5000, 1.0}, {8000, 1.0}};
    for (const auto& step : steps) {
        frameAt(step.ms);
        EXPECT_NEAR(opacity(), step.strength, 1e-9) << step.ms;
        EXPECT_TRUE(coverIsShownAt(step.strength)) << step.ms;
    }
}

TEST_F(CoverArtActorTest, WithLyricsOnScreenTheCoverFadesInToAQuarterOnly) {
    // Any height above 0 dims the cover unless the lyrics are hidden; the height itself makes no
    // difference. The picture check also shows that lyrics, unlike the title, do not move the
    // cover.
    const struct {
        const char* what;
        bool hideLyrics;
        int32_t lyricsHeight;
        double full;
    } cases[] = {
        {"lyrics one pixel high", false, 1, 0.25},
        {"lyrics 40 pixels high", false, 40, 0.25},
        {"no lyrics texture", false, 0, 1.0},
        {"lyrics hidden by the preferences", true, 40, 1.0},
    };
    // Each case starts 10000 ms after the one before, so its new actor sees time go forward and
    // the last case's 5000 ms are over.
    int64_t now = 0;
    for (const auto& c : cases) {
        setPreference(kHideLyricsPref, c.hideLyrics);
        VisualSharedStore::setValue(kLyricsTextureHeight, c.lyricsHeight);
        makeActor();
        at(now);
        deliverCover(*actor, *cover);
        frameAt(now + 5000);
        EXPECT_DOUBLE_EQ(opacity(), c.full) << c.what;
        EXPECT_TRUE(coverIsShownAt(c.full)) << c.what;
        now += 10000;
    }
}

TEST_F(CoverArtActorTest, WhenTheLyricsGoAwayTheCoverComesUpToFullOverTheFadeInTime) {
    VisualSharedStore::setValue(kLyricsTextureHeight, 40);
    makeActor();
    deliverCover(*actor, *cover);
    frameAt(5000);
    ASSERT_DOUBLE_EQ(opacity(), 0.25);

    // The new height is stored before the message goes out, because the message names only what
    // changed and not the height.
    VisualSharedStore::setValue(kLyricsTextureHeight, 0);
    send(*actor, kLyricsTextureChangedMsg);
    frameAt(7500);
    // The way from 0.25 to 1 takes the whole 5000 ms although it is shorter than a fade from 0;
    // halfway that is 0.25 + 0.75 / 2 = 0.625.
    EXPECT_NEAR(opacity(), 0.625, kHalfwayTolerance);
    frameAt(10000);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    EXPECT_TRUE(coverIsShownAt(1.0));

    VisualSharedStore::setValue(kLyricsTextureHeight, 25); // new lyrics dim it again
    send(*actor, kLyricsTextureChangedMsg);
    frameAt(15000);
    EXPECT_DOUBLE_EQ(opacity(), 0.25);
}

TEST_F(CoverArtActorTest, PauseDimsTheCoverToFifteenPercentAndResumeBringsItBack) {
    coverFadedIn();
    send(*actor, kAudioPlayPausedEvt);
    frameAt(6000);
    // Halfway between 1 and 0.15 is 1.15 / 2 = 0.575. The resume below passes the same value on
    // its way up.
    EXPECT_NEAR(opacity(), 0.575, kHalfwayTolerance);
    frameAt(7000); // kFadeOutTimeOnPauseInMS: 2000
    EXPECT_DOUBLE_EQ(opacity(), 0.15);
    EXPECT_TRUE(coverIsShownAt(0.15));
    frameAt(9000);
    EXPECT_TRUE(coverIsShownAt(0.15)) << "stays dim while paused";

    send(*actor, kAudioPlayResumedEvt);
    frameAt(10000);
    EXPECT_NEAR(opacity(), 0.575, kHalfwayTolerance);
    frameAt(11000); // kFadeInTimeOnResumeInMS: 2000
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    EXPECT_TRUE(coverIsShownAt(1.0));
}

TEST_F(CoverArtActorTest, ANegativeFadeTimeFromAHandEditedFileFadesAtOnce) {
    VisualPreferences::setValue(kFadeOutTimeOnPauseInMS, -2000);
    VisualPreferences::storeValues();
    coverFadedIn();
    send(*actor, kAudioPlayPausedEvt);
    frameAt(5001);
    // One millisecond after the pause a fade of 2000 ms would still stand at about 0.9996, so 0.15
    // here means that there was no fade.
    EXPECT_DOUBLE_EQ(opacity(), 0.15);
}

TEST_F(CoverArtActorTest, ResumeWithLyricsOnScreenReturnsToAQuarter) {
    VisualSharedStore::setValue(kLyricsTextureHeight, 30);
    makeActor();
    deliverCover(*actor, *cover);
    frameAt(5000);
    send(*actor, kAudioPlayPausedEvt);
    frameAt(7000);
    EXPECT_DOUBLE_EQ(opacity(), 0.15);
    send(*actor, kAudioPlayResumedEvt);
    frameAt(9000);
    // Resuming goes back to the level that the lyrics call for, not to 1 and not to a level
    // remembered from before the pause being undone at random: with lyrics on screen that is 0.25.
    EXPECT_DOUBLE_EQ(opacity(), 0.25);
}

TEST_F(CoverArtActorTest, TheCoverKeepsClearOfThePublishedTitleHeight) {
    const struct {
        const char* what;
        bool hideTitle;
        int32_t titleHeight;
        double bottomRow;
    } cases[] = {
        {"no title texture", false, 0, 5.0},
        {"a title 30 pixels high", false, 30, 35.0},
        {"a title 60 pixels high", false, 60, 65.0},
        // The title's share of 120 rows is 60: the cover keeps the other half, square.
        {"a title higher than its share", false, 70, 65.0},
        {"a title hidden by the preferences", true, 30, 5.0},
    };
    // One actor serves all the cases, so each layout has to replace the one before it, back to
    // full size in the last case included.
    coverFadedIn();
    for (const auto& c : cases) {
        setPreference(kHideTrackInfoPref, c.hideTitle);
        VisualSharedStore::setValue(kTrackInfoTextureHeight, c.titleHeight);
        send(*actor, kTrackInfoTextureChangedMsg);
        // No frame runs between the message and this reading, so the new layout has to be in place
        // as soon as the message is handled.
        VisualStageBox* box = actor->getCoverAsset().getStageBox();
        const double height = 115.0 - c.bottomRow; // from the bottom margin up to 5 pixels below the top
        EXPECT_NEAR(toPixelY(box->getBottomCoord()), c.bottomRow, 1e-6) << c.what;
        EXPECT_NEAR(toPixelY(box->getTopCoord()), 115.0, 1e-6) << c.what;
        EXPECT_NEAR(box->getCoordWidth(), box->getCoordHeight(), 1e-9) << c.what << ": still square";
        drawActor(*actor);
        // With a title of 30 the cover's bottom is row 35 and its height 80, which puts the seam
        // at row 75 and the sides at columns 40 and 120. With the title's share used up at 60, the
        // height is 50 and the sides are 55 and 105.
        const auto bottom = static_cast<uint32_t>(c.bottomRow);
        const auto middle = static_cast<uint32_t>(c.bottomRow + height / 2.0);
        const auto left = static_cast<uint32_t>(std::lround(80.0 - height / 2.0));
        const uint32_t right = kCanvasWidth - left;
        EXPECT_TRUE(regionIs(0, 0, kCanvasWidth, bottom - 2, kBlack, 0))
            << c.what << ": the title's room is free";
        EXPECT_TRUE(regionIs(left + 2, bottom + 2, right - 2, middle - 2, green(1.0), kTolerance)) << c.what;
        EXPECT_TRUE(regionIs(left + 2, middle + 2, right - 2, 113, red(1.0), kTolerance)) << c.what;
        EXPECT_TRUE(regionIs(0, 0, left - 2, kCanvasHeight, kBlack, 0)) << c.what;
    }
}

TEST_F(CoverArtActorTest, TheEndOfTrackFadeOutTakesTheRemainingTime) {
    coverFadedIn();
    at(10000);
    // The play position is set before the event because the length of the fade comes from it: 4000
    // ms left at 10000 means half strength at 12000 and nothing at 14000.
    remaining(4000);
    send(*actor, kAudioPlayReachedFadeOutTimeEvt);
    frameAt(12000);
    EXPECT_NEAR(opacity(), 0.5, kHalfwayTolerance);
    EXPECT_TRUE(coverIsShownAt(0.5));
    frameAt(14000);
    EXPECT_DOUBLE_EQ(opacity(), 0.0);
    EXPECT_TRUE(nothingIsShown());

    // A seek within the last five seconds goes on fading out over what remains then.
    remaining(3000);
    send(*actor, kTrackPlayPositionChangedEvt);
    frameAt(20000);
    EXPECT_DOUBLE_EQ(opacity(), 0.0);

    remaining(60000); // and back out of it: full again
    send(*actor, kTrackPlayPositionChangedEvt);
    frameAt(21000);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
}

TEST_F(CoverArtActorTest, SeekingBackOutOfTheFadeOutZoneBringsTheCoverBackOverTheShowTime) {
    coverFadedIn();
    at(10000);
    remaining(4000);
    send(*actor, kAudioPlayReachedFadeOutTimeEvt);
    frameAt(12000);
    ASSERT_NEAR(opacity(), 0.5, kHalfwayTolerance);

    remaining(60000);
    send(*actor, kTrackPlayPositionChangedEvt);
    frameAt(12250); // the way back to full takes kFadeInOutTimeOnShowInMS (1000)
    // The way back starts from the 0.5 reached so far, not from 0: after 250 of 1000 ms it stands
    // at 0.5 + 0.5 * 0.25 = 0.625.
    EXPECT_NEAR(opacity(), 0.625, kHalfwayTolerance);
    frameAt(13000);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    EXPECT_TRUE(coverIsShownAt(1.0));

    // The fade-out is over: position changes leave the cover alone.
    send(*actor, kAudioPlayPausedEvt);
    frameAt(15000);
    // The position still has 60000 ms to go. If the actor still believed itself in the fade-out,
    // this event would bring the cover to full within 1000 ms, which the reading at 16000 would
    // show.
    send(*actor, kTrackPlayPositionChangedEvt);
    frameAt(16000);
    EXPECT_DOUBLE_EQ(opacity(), 0.15);
}

TEST_F(CoverArtActorTest, HidingFadesTheCoverOutThenSwitchesTheActorOff) {
    coverFadedIn();
    at(10000);
    send(*actor, kNoShowCoverArtMsg);
    frameAt(10500);
    EXPECT_EQ(actor->getState(), kVisActOn) << "drawn while the fade runs";
    EXPECT_TRUE(coverIsShownAt(0.5));
    // The actor is switched off by the end of the fade, so it takes a frame at or after 11000 to
    // get there.
    frameAt(11000);
    EXPECT_EQ(actor->getState(), kVisActOff);
    EXPECT_DOUBLE_EQ(opacity(), 0.0);
    EXPECT_TRUE(nothingIsShown());

    // Events of the hidden cover change nothing; showing it fades it in over the show time.
    send(*actor, kAudioPlayPausedEvt);
    frameAt(12000);
    EXPECT_DOUBLE_EQ(opacity(), 0.0);
    // The state changes with the message itself, before any frame. The pause sent while hidden
    // leaves no trace: the cover comes up to 1 below and not to 0.15.
    send(*actor, kShowCoverArtMsg);
    EXPECT_EQ(actor->getState(), kVisActOn);
    frameAt(12500);
    EXPECT_TRUE(coverIsShownAt(0.5));
    frameAt(13000);
    EXPECT_TRUE(coverIsShownAt(1.0));
}

TEST_F(CoverArtActorTest, ShowingAgainWhileTheHidingFadeRunsKeepsTheActorOn) {
    coverFadedIn();
    at(10000);
    send(*actor, kNoShowCoverArtMsg);
    frameAt(10500);
    send(*actor, kShowCoverArtMsg);
    // This is the moment when the hiding fade would have ended and switched the actor off. A
    // leftover of that fade must not do so now that the cover is wanted again.
    frameAt(11000);
    frameAt(12000);
    EXPECT_EQ(actor->getState(), kVisActOn);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
}

TEST_F(CoverArtActorTest, HidingWithoutACoverSwitchesOffAtOnce) {
    makeActor();
    send(*actor, kNoShowCoverArtMsg);
    // With no cover there is no fade to wait for, so the state is read without running a frame.
    EXPECT_EQ(actor->getState(), kVisActOff);
}

TEST_F(CoverArtActorTest, ACoverThatArrivesWhileOffIsKeptAndShownWhenTheCoverIsShown) {
    setPreference(kHideCoverArtPref, true);
    makeActor();
    deliverCover(*actor, *cover);
    EXPECT_TRUE(actor->getCoverArtIsAvailable());
    // A whole fade-in time passes, so a fade started by the delivery would be complete by now.
    frameAt(5000);
    EXPECT_DOUBLE_EQ(opacity(), 0.0) << "not faded in";
    EXPECT_TRUE(nothingIsShown());

    send(*actor, kShowCoverArtMsg);
    // Showing takes the 1000 ms show time and not the 5000 ms of a new cover.
    frameAt(6000);
    EXPECT_EQ(actor->getState(), kVisActOn);
    EXPECT_TRUE(coverIsShownAt(1.0));
}

TEST_F(CoverArtActorTest, ATrackChangeOrAStopDropsTheCover) {
    int64_t start = 0;
    for (VisualNotificationKey key : {kAudioPlayTrackChangedEvt, kAudioPlayStoppedEvt}) {
        coverFadedIn(start);
        // The first round leaves the clock at 5000, so the second, starting at 10000, does not
        // turn it back.
        start += 10000;
        send(*actor, key);
        EXPECT_FALSE(actor->getCoverArtIsAvailable()) << key;
        EXPECT_FALSE(actor->getCoverAsset().hasImage()) << key;
        EXPECT_TRUE(nothingIsShown()) << key;
    }
}

TEST_F(CoverArtActorTest, ACoverThatCouldNotBeDecodedShowsNothing) {
    coverFadedIn();
    send(*actor, kAudioPlayTrackChangedEvt);
    // An image made without any picture stands for a failed decoding. The cover before it was
    // dropped by the track change, so nothing old could be on screen in its place.
    const VisualImage undecodable;
    at(6000);
    deliverCover(*actor, undecodable);
    frameAt(12000);
    EXPECT_FALSE(actor->getCoverArtIsAvailable());
    EXPECT_TRUE(nothingIsShown()) << "neither a picture nor the outline of an empty box";
    send(*actor, kAudioPlayPausedEvt);
    EXPECT_TRUE(nothingIsShown());
}

TEST_F(CoverArtActorTest, ImagesOfOtherLoadsAreNotTakenForTheCover) {
    makeActor();
    // A cover needs both the cover art identifier and an image. This delivery has the image under
    // another identifier, the one below has the right identifier but no image.
    deliverCover(*actor, *cover, VisualIdentifier());
    EXPECT_FALSE(actor->getCoverArtIsAvailable());
    VisualNotification withoutImage(VisualMainAction::coverArtIdentifier());
    withoutImage.setKey(kImageWithIdentifierLoadedAndCreatedMsg);
    actor->handleNotification(withoutImage);
    EXPECT_FALSE(actor->getCoverArtIsAvailable());
}

TEST_F(CoverArtActorTest, ACanvasReshapeLaysTheCoverOutAgainAndKeepsItDimWhilePaused) {
    coverFadedIn();
    send(*actor, kAudioPlayPausedEvt);
    frameAt(7000);
    ASSERT_DOUBLE_EQ(opacity(), 0.15);

    // The canvas gets its new size before the event, since the layout is worked out while the
    // event is handled.
    resizeCanvas(120, 160);
    send(*actor, kCanvasReshapeEvt);
    VisualStageBox* box = actor->getCoverAsset().getStageBox();
    // Portrait: one stage unit is 60 pixels across; the cover is as wide as the canvas allows.
    EXPECT_NEAR(box->getCoordWidth() * 60.0, 110.0, 1e-6);
    EXPECT_NEAR(box->getLeftCoord() * 60.0 + 60.0, 5.0, 1e-6);
    drawActor(*actor);
    // The cover is now centred on row 80 of 160 and covers rows 25 to 134, with the seam at 80;
    // the probes again keep 2 pixels away from the edges.
    EXPECT_TRUE(regionIs(7, 82, 113, 133, red(0.15), kTolerance));
    EXPECT_TRUE(regionIs(7, 27, 113, 78, green(0.15), kTolerance));
    EXPECT_TRUE(regionIs(0, 0, 120, 23, kBlack, 0));
    EXPECT_TRUE(regionIs(0, 137, 120, 160, kBlack, 0));
}

TEST_F(CoverArtActorTest, AnEffectNameOfTheEffectInUseChangesNothing) {
    coverFadedIn();
    CoverArtEffect* before = actor->getEffect();
    sendEffectName(*actor, "None");
    // The same pointer means that the effect was not built anew, and the full opacity that no fade
    // was started again.
    EXPECT_EQ(actor->getEffect(), before);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
}

TEST_F(CoverArtActorTest, SwitchingToAnUnknownEffectLeavesNoEffectUntilTheNextSwitch) {
    coverFadedIn();
    LogCapture capture;
    sendEffectName(*actor, "kaleidoscope");
    EXPECT_EQ(actor->getEffect(), nullptr);
    if (LogCapture::isAvailable()) {
        ASSERT_FALSE(capture.texts().empty());
        // rfind with position 0 tests only the beginning of the text, so the file and line that
        // follow are left open.
        EXPECT_EQ(capture.texts().back().rfind("Unknown CoverArtEffectType in file: ", 0), 0u);
    }
    EXPECT_TRUE(nothingIsShown());
    // Every event goes on without an effect to pass it to.
    for (VisualNotificationKey key :
         {kAudioPlayPausedEvt, kAudioPlayResumedEvt, kReflectCoverArtMsg, kCanvasReshapeEvt,
          kTrackInfoTextureChangedMsg, kLyricsTextureChangedMsg, kNurbsFillMsg, kImageHistogramCompletedMsg,
          kNoShowCoverArtMsg, kShowCoverArtMsg}) {
        send(*actor, key);
    }

    at(10000);
    sendEffectName(*actor, "None");
    ASSERT_NE(actor->getEffect(), nullptr);
    EXPECT_EQ(actor->getEffect()->getType(), kNoneEffect);
    frameAt(12500); // the new effect fades the cover in from nothing
    EXPECT_TRUE(coverIsShownAt(0.5));
    frameAt(15000);
    EXPECT_TRUE(coverIsShownAt(1.0));
}

TEST_F(CoverArtActorTest, AnUnknownEffectNameIsLoggedAndLeavesNoEffect) {
    coverFadedIn();
    LogCapture capture;
    // Effect names are case-sensitive: "Flag" is the known one, as the preference test shows.
    sendEffectName(*actor, "flag");
    EXPECT_EQ(actor->getEffect(), nullptr);
    if (LogCapture::isAvailable()) {
        ASSERT_FALSE(capture.texts().empty());
        EXPECT_EQ(capture.texts().front().rfind("Unknown effect name flag in file: ", 0), 0u);
    }
}

TEST_F(CoverArtActorTest, AnEffectSwitchWhileTheShowIsNotRunningIsIgnored) {
    coverFadedIn();
    CoverArtEffect* before = actor->getEffect();
    // The mode changes only after the actor and its effect exist; set earlier, it would also
    // affect how the effect is chosen at the start.
    VisualPlayerState::getInstance()->setShowMode(kIsNotShowing);
    sendEffectName(*actor, "Cuboid");
    EXPECT_EQ(actor->getEffect(), before);
}

TEST_F(CoverArtActorTest, AnEffectNameWithoutTerminatorIsReadUpToItsEnd) {
    coverFadedIn();
    // The effect is removed first, because "None" sent to an actor that already has that effect
    // would change nothing and prove nothing.
    sendEffectName(*actor, "flag");
    ASSERT_EQ(actor->getEffect(), nullptr);
    VisualNotification notification;
    notification.setKey(kCoverArtEffectMsg);
    // Length 4 leaves out the terminating zero, so the reader has to go by the length and can't
    // search for an end.
    notification.setData("None", 4);
    actor->handleNotification(notification);
    ASSERT_NE(actor->getEffect(), nullptr);
    EXPECT_EQ(actor->getEffect()->getType(), kNoneEffect);
}

TEST_F(CoverArtActorTest, ReflectionMessagesReachTheEffect) {
    coverFadedIn();
    auto* effect = dynamic_cast<CoverArtEffectNone*>(actor->getEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_FALSE(effect->getShowReflection());
    send(*actor, kReflectCoverArtMsg);
    EXPECT_TRUE(effect->getShowReflection());
    send(*actor, kNoReflectCoverArtMsg);
    EXPECT_FALSE(effect->getShowReflection());
}

TEST_F(CoverArtActorTest, KeysItDoesNotHandleAreLogged) {
    makeActor();
    // The capture starts after the actor is made, so that exactly one text can be expected from
    // the one message.
    LogCapture capture;
    send(*actor, kAudioDataMsg);
    if (LogCapture::isAvailable()) {
        ASSERT_EQ(capture.texts().size(), 1u);
        EXPECT_EQ(capture.texts()[0].rfind("Err: Unhandled Notification kAudioDataMsg in file: "
                                           "..\\..\\source\\Actors\\CoverArtActor (line: ",
                                           0),
                  0u);
    }
}

TEST_F(CoverArtActorTest, OnTheStageItHearsTheCoverArtOfTheRenderPass) {
    auto* staged = new CoverArtActor;
    // From here on the test reaches the actor through the stage's dispatch and not by calling it,
    // so being registered is what makes it hear anything.
    staged->init();
    VisualStageControl::registerActor(staged);
    VisualNotification notification(VisualMainAction::coverArtIdentifier());
    notification.setKey(kImageWithIdentifierLoadedAndCreatedMsg);
    notification.setPointer(cover.get());
    VisualStageControl::dispatchNotification(notification);
    EXPECT_TRUE(staged->getCoverArtIsAvailable());
    VisualNotification hide;
    hide.setKey(kNoShowCoverArtMsg);
    VisualStageControl::dispatchNotification(hide);
    // The hide message was sent at 0, and its fade of 1000 ms has to run out before the actor
    // switches off.
    frameAt(1000);
    EXPECT_EQ(staged->getState(), kVisActOff);
    // The test never deletes the actor itself, and it reads the pointer for the last time before
    // this call.
    VisualStageControl::dispose();
}
