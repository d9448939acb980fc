/*
 * Checks how an effect lays out and draws a mirrored copy of the cover beneath it, and how the
 * strength of that copy follows the cover through fades, pauses, messages and layouts. The tests
 * drive an actor with preferences, stored title and lyrics heights, messages and frames at chosen
 * times, then read the stage boxes and opacities or the drawn pixels. Heights, preferences and
 * canvas size are set before the actor is made or told of a change, because the layout depends on
 * them. Times are in milliseconds on a clock that the tests move forward themselves.
 */
#include "Actions/CoverArt/CoverArtEffectNone.h"

#include "CoverArtEffectFixture.h"
#include "VisualStagePosition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Vavavo;

namespace {

// The effect of a cover-art actor whose cover (64 x 64, red above green) arrived at 0, with the
// reflection on unless a test turns it off before makeActor.
class CoverArtEffectNoneTest : public CoverArtEffectFixture<CoverArtEffectNone> {
protected:
    void SetUp() override {
        // The base class sets up first, since the cover can be made only once the context is
        // current. The preference follows before any test makes its actor.
        CoverArtEffectFixture<CoverArtEffectNone>::SetUp();
        setPreference(kShowReflectionCoverArtPref, true);
        cover = twoToneCover();
    }

    // A new actor whose cover arrived at start and has faded in (5000 ms later).
    void coverFadedIn(int64_t start = 0) {
        makeActorWithCoverFadedIn(*cover, start);
        // Full opacity is read from the actor class rather than written as 1.0, because it drops
        // to 0.25 when lyrics are on screen. A failed ASSERT here leaves only this helper; the
        // calling test runs on.
        ASSERT_DOUBLE_EQ(coverOpacity(), CoverArtActor::getFullOpacity());
    }

    double coverOpacity() const { return actor->getCoverAsset().getOpacityValue(); }
    double reflectionOpacity() const { return effect->getReflectionAsset().getOpacityValue(); }
    // Looked up through the actor on each call, so tests that make several actors in a loop read
    // the current one.
    VisualStageBox& coverBox() const { return *actor->getCoverAsset().getStageBox(); }
    VisualStageBox& reflectionBox() const { return *effect->getReflectionAsset().getStageBox(); }

    // Rows below the cover's lower edge (row 19 on the 160 x 120 canvas) show its lower, green half
    // mirrored, from strength at the edge to nothing 96 rows further down.
    ::testing::AssertionResult reflectionIsShownAt(double strength) {
        drawActor(*actor);
        for (uint32_t row = 1; row < 17; ++row) {
            // The reflection is 96 rows high and reaches from row 19 down to row -77, so most of
            // it lies below the canvas. The share is taken at the middle of the row: row 1 gives
            // 78.5 / 96 = 0.82 of the strength, row 16 gives 93.5 / 96 = 0.97.
            const double share = (row + 0.5 + 77.0) / 96.0;
            // The cover spans columns 32 to 127; two columns at each side are left out so that
            // blending at the edges does not matter. The mirrored green half is 48 rows high, so
            // no red reaches the visible rows.
            const auto result = regionIs(34, row, 126, row + 1, green(strength * share), 3);
            if (!result) {
                return ::testing::AssertionResult(result)
                       << " (row " << row << ", strength " << strength << ")";
            }
        }
        // Both strips beside the cover must be pure black, with no tolerance, up to the cover's
        // lower edge.
        return regionIs(0, 0, 30, 19, kBlack, 0) && regionIs(130, 0, kCanvasWidth, 19, kBlack, 0)
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "the reflection is wider than the cover";
    }

    std::unique_ptr<VisualImage> cover; // made once the context is current
};

} // namespace

TEST_F(CoverArtEffectNoneTest, WithTheReflectionTheCoverTakesAtMostEightyPercentAndTheReflectionLiesBeneath) {
    const struct {
        uint32_t width;
        uint32_t height;
        double coverPixels; // side of the square cover
    } canvases[] = {
        {160, 120, 96.0},  // wide: 80 % of the height
        {240, 120, 96.0},  // wider still
        {120, 120, 96.0},  // square
        {120, 160, 110.0}, // tall: the width less the side margins is the limit
    };
    for (const auto& canvasSize : canvases) {
        SCOPED_TRACE(std::to_string(canvasSize.width) + " x " + std::to_string(canvasSize.height));
        // The size is set before the actor is made, so that its first layout already uses this
        // canvas.
        resizeCanvas(canvasSize.width, canvasSize.height);
        makeActor();
        deliverCover(*actor, *cover);
        // One stage unit is half the shorter side in pixels.
        const double unit = std::min(canvasSize.width, canvasSize.height) / 2.0;
        EXPECT_NEAR(coverBox().getCoordHeight() * unit, canvasSize.coverPixels, 1e-6);
        EXPECT_NEAR(coverBox().getCoordWidth() * unit, canvasSize.coverPixels, 1e-6);
        EXPECT_LE(coverBox().getCoordHeight() * unit, 0.8 * canvasSize.height + 1e-6);
        // Stage coordinates have their origin in the middle of the canvas, so half the height is
        // added to get pixels from the lower edge. On 160 x 120 the top lies at 115.
        EXPECT_NEAR(coverBox().getTopCoord() * unit + canvasSize.height / 2.0, canvasSize.height - 5.0, 1e-6)
            << "touches the top margin";
        EXPECT_NEAR(coverBox().getLeftCoord() + coverBox().getRightCoord(), 0.0, 1e-9) << "centred";
        EXPECT_NEAR(reflectionBox().getTopCoord(), coverBox().getBottomCoord(), 1e-9);
        EXPECT_NEAR(reflectionBox().getLeftCoord(), coverBox().getLeftCoord(), 1e-9);
        EXPECT_NEAR(reflectionBox().getRightCoord(), coverBox().getRightCoord(), 1e-9);
        EXPECT_NEAR(reflectionBox().getCoordHeight(), coverBox().getCoordHeight(), 1e-9);
    }
}

TEST_F(CoverArtEffectNoneTest, TheReflectionMirrorsTheCoverAndFadesAwayDownwards) {
    coverFadedIn();
    EXPECT_DOUBLE_EQ(reflectionOpacity(), 0.35);
    EXPECT_TRUE(reflectionIsShownAt(0.35));
    // The cover above it: rows 19 ... 114, columns 32 ... 127.
    EXPECT_TRUE(regionIs(34, 69, 126, 113, red(1.0), kTolerance));
    EXPECT_TRUE(regionIs(34, 21, 126, 65, green(1.0), kTolerance));
    EXPECT_TRUE(regionIs(0, 117, kCanvasWidth, kCanvasHeight, kBlack, 0));
}

TEST_F(CoverArtEffectNoneTest, TheReflectionFadesInWithTheCover) {
    makeActor();
    deliverCover(*actor, *cover);
    EXPECT_DOUBLE_EQ(reflectionOpacity(), 0.0);
    // Half of the 5000 ms fade-in has passed, so the reflection has half of its 0.35.
    frameAt(2500);
    EXPECT_NEAR(reflectionOpacity(), 0.175, 1e-9);
    EXPECT_TRUE(reflectionIsShownAt(0.175));
}

TEST_F(CoverArtEffectNoneTest, TurningTheReflectionOffCentresTheCoverAboveTheTitleAgain) {
    // Stored before the actor is made. With the reflection on, the title height has no effect on
    // the cover; it counts only once the reflection is off.
    VisualSharedStore::setValue(kTrackInfoTextureHeight, 20);
    coverFadedIn();
    send(*actor, kNoReflectCoverArtMsg);
    EXPECT_FALSE(effect->getShowReflection());
    // The 5 pixel margin and the 20 pixel title put the lower edge at 25; with the top at 115 the
    // cover is 90 pixels high instead of 96.
    EXPECT_NEAR(toPixelY(coverBox().getBottomCoord()), 25.0, 1e-6);
    EXPECT_NEAR(toPixelY(coverBox().getTopCoord()), 115.0, 1e-6);
    drawActor(*actor);
    EXPECT_TRUE(regionIs(0, 0, kCanvasWidth, 23, kBlack, 0)) << "no reflection, and the title's room is free";

    send(*actor, kReflectCoverArtMsg);
    EXPECT_TRUE(effect->getShowReflection());
    EXPECT_NEAR(toPixelY(coverBox().getBottomCoord()), 19.0, 1e-6) << "the reflection takes the title's room";
    EXPECT_TRUE(reflectionIsShownAt(0.35));
}

TEST_F(CoverArtEffectNoneTest, PauseDimsTheReflectionAndResumeBringsItBackToItsStrength) {
    const struct {
        const char* what;
        int32_t lyricsHeight;
        double coverFull;
        double reflectionFull;
    } cases[] = {
        {"without lyrics", 0, 1.0, 0.35},
        {"with lyrics on screen", 30, 0.25, 0.15},
    };
    int64_t start = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to be set before the new actor fades in, since the full opacities of cover and
        // reflection both depend on it.
        VisualSharedStore::setValue(kLyricsTextureHeight, c.lyricsHeight);
        coverFadedIn(start);
        ASSERT_DOUBLE_EQ(coverOpacity(), c.coverFull);
        ASSERT_DOUBLE_EQ(reflectionOpacity(), c.reflectionFull);

        send(*actor, kAudioPlayPausedEvt);
        // The pause came at start + 5000 and dims over 2000 ms, so this is the midpoint: 0.20
        // without lyrics, 0.10 with them.
        frameAt(start + 6000);
        EXPECT_NEAR(reflectionOpacity(), (c.reflectionFull + 0.05) / 2.0, 1e-3) << "halfway with the cover";
        frameAt(start + 7000);
        EXPECT_DOUBLE_EQ(coverOpacity(), 0.15);
        EXPECT_DOUBLE_EQ(reflectionOpacity(), 0.05);
        EXPECT_TRUE(reflectionIsShownAt(0.05));

        send(*actor, kAudioPlayResumedEvt);
        // Resuming at start + 7000 takes no more than 2000 ms to reach full strength again, which
        // with lyrics is 0.15, not 0.35.
        frameAt(start + 9000);
        EXPECT_DOUBLE_EQ(coverOpacity(), c.coverFull);
        EXPECT_DOUBLE_EQ(reflectionOpacity(), c.reflectionFull);
        // Each case starts later than the last frame of the one before, so the clock never runs
        // backwards.
        start += 20000;
    }
}

TEST_F(CoverArtEffectNoneTest, AFadeOutTakesTheReflectionToNothingInTheCoversTime) {
    coverFadedIn();
    // The clock is moved before the message is sent, so the 1000 ms fade starts at 10000 and is
    // half done at 10500.
    at(10000);
    send(*actor, kNoShowCoverArtMsg);
    frameAt(10500);
    EXPECT_NEAR(coverOpacity(), 0.5, 1e-9);
    EXPECT_NEAR(reflectionOpacity(), 0.175, 1e-9);
    frameAt(11000);
    EXPECT_DOUBLE_EQ(reflectionOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(coverOpacity(), 0.0);
}

TEST_F(CoverArtEffectNoneTest, ALayoutForANewCanvasKeepsTheReflectionUnderTheCoverAndAsDimAsItIs) {
    coverFadedIn();
    send(*actor, kAudioPlayPausedEvt);
    // Lets the 2000 ms dimming finish, so that a change of opacity after the reshape could come
    // only from the new layout.
    frameAt(7000);
    ASSERT_DOUBLE_EQ(reflectionOpacity(), 0.05);

    // The height stays 120, so the cover keeps its 96 pixels and its rows; only its columns move
    // by 20.
    resizeCanvas(200, 120);
    send(*actor, kCanvasReshapeEvt);
    EXPECT_NEAR(reflectionBox().getLeftCoord(), coverBox().getLeftCoord(), 1e-9);
    EXPECT_NEAR(reflectionBox().getTopCoord(), coverBox().getBottomCoord(), 1e-9);
    EXPECT_DOUBLE_EQ(reflectionOpacity(), 0.05);
    drawActor(*actor);
    // Cover columns 52 ... 147 on the wider canvas; the reflection's first row at 0.05.
    EXPECT_TRUE(regionIs(54, 18, 146, 19, green(0.05 * 95.5 / 96.0), 3));
    EXPECT_TRUE(regionIs(0, 0, 50, 19, kBlack, 0));
    EXPECT_TRUE(regionIs(150, 0, 200, 19, kBlack, 0));
    // The cover too keeps its paused opacity of 0.15 through the new layout.
    EXPECT_TRUE(regionIs(54, 21, 146, 65, green(0.15), kTolerance));
}

TEST_F(CoverArtEffectNoneTest, ClearDropsTheReflectionsImageAndHidesIt) {
    coverFadedIn();
    // Called on the effect directly, so the actor plays no part in the result.
    effect->clear();
    EXPECT_FALSE(effect->getReflectionAsset().hasImage());
    EXPECT_DOUBLE_EQ(reflectionOpacity(), 0.0);
    EXPECT_EQ(reflectionBox().getContentPixelWidth(), 0u);
    EXPECT_EQ(reflectionBox().getContentPixelHeight(), 0u);
}

TEST_F(CoverArtEffectNoneTest, AnEmptyImageDropsTheReflectionsPicture) {
    coverFadedIn();
    effect->setImage(VisualImage());
    EXPECT_FALSE(effect->getReflectionAsset().hasImage());
    EXPECT_EQ(reflectionBox().getContentPixelWidth(), 0u);
}

TEST_F(CoverArtEffectNoneTest, ANewEffectTakesOverTheCoverTheActorHoldsAndShowsNoReflectionYet) {
    coverFadedIn();
    // Built beside the effect the actor already has, and given no image by the test: the 64 pixel
    // wide picture can come only from the actor. Its opacity starts at 0 although the actor's
    // cover is fully faded in.
    CoverArtEffectNone fresh(actor.get());
    ASSERT_TRUE(fresh.getReflectionAsset().hasImage());
    EXPECT_EQ(fresh.getReflectionAsset().getImage()->getWidth(), 64u);
    EXPECT_DOUBLE_EQ(fresh.getReflectionAsset().getOpacityValue(), 0.0);
    EXPECT_TRUE(fresh.getShowReflection());
}

TEST_F(CoverArtEffectNoneTest, OnlyTheReflectionMessagesAreHeard) {
    coverFadedIn();
    // A copy rather than a reference, so that the later comparison is against the position before
    // the messages.
    const VisualStagePosition before = coverBox().getStagePosition();
    for (EffectMessage message : {kNurbsFillMessage, kNurbsPolygonMessage, kHistogramMessage}) {
        effect->handleMessage(message, cover.get());
        EXPECT_TRUE(effect->getShowReflection()) << message;
        EXPECT_TRUE(coverBox().getStagePosition() == before) << message;
    }
}
