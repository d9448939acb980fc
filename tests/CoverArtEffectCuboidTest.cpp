#include "Actions/CoverArt/CoverArtEffectCuboid.h"

#include "CoverArtEffectFixture.h"
#include "VisualCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Vavavo;

namespace {

// Half a turn of the cube or more would make angle differences ambiguous; the tests stay below.
double degreesTurned(double from, double to) {
    return std::fmod(to - from + 360.0, 360.0);
}

// The cover-art actor with the effect Cuboid (from the preferences), on the 160 x 120 canvas; the
// cover is 64 x 64, red above green.
class CoverArtEffectCuboidTest : public CoverArtEffectFixture<CoverArtEffectCuboid> {
protected:
    void SetUp() override {
        CoverArtEffectFixture<CoverArtEffectCuboid>::SetUp();
        setPreference(kCoverArtEffectPref, "Cuboid");
        cover = twoToneCover();
    }

    // A new actor whose cover arrived at start and has faded in (5000 ms later).
    void coverFadedIn(int64_t start = 0) {
        makeActorWithCoverFadedIn(*cover, start);
        ASSERT_DOUBLE_EQ(opacity(), 1.0);
    }

    // Frames every 50 ms from after from up to and including to.
    static void framesUntil(int64_t from, int64_t to) {
        for (int64_t ms = from + 50; ms <= to; ms += 50) {
            frameAt(ms);
        }
    }

    double opacity() const { return actor->getCoverAsset().getOpacityValue(); }
    double scale() const { return actor->getCoverAsset().getScaleFactor(); }

    // Total time and play position such that remainingMS remain.
    static void remaining(uint32_t remainingMS) {
        VisualAudioLab::getInstance()->setTotalTimeOfCurrentTrack(180000);
        VisualPlayerState::getInstance()->setTrackPlayPositionInMS(180000 - remainingMS);
    }

    // Red, green or a mix of the two at full strength: the cover's colours.
    static bool isCoverColor(const RGBA& found) {
        return found[2] <= kTolerance && std::abs(found[0] + found[1] - 255) <= 2 * kTolerance;
    }

    // The last frame's central 20 x 20 pixels, which the box covers at every angle, show the cover:
    // its colours, darker only along the box's edges (the texture's border).
    ::testing::AssertionResult middleShowsTheCover() const {
        int coverPixels = 0;
        for (uint32_t y = 50; y < 70; ++y) {
            for (uint32_t x = 70; x < 90; ++x) {
                const RGBA found = pixel(x, y);
                if (found[2] > kTolerance) {
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") has blue " << found[2];
                }
                coverPixels += isCoverColor(found) ? 1 : 0;
            }
        }
        if (coverPixels < 360) {
            return ::testing::AssertionFailure() << "only " << coverPixels << " of 400 pixels show the cover";
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult cornersAreBlack() const {
        const uint32_t right = kCanvasWidth;
        const uint32_t top = kCanvasHeight;
        for (const auto& region :
             {regionIs(0, 0, 12, 12, kBlack, 0), regionIs(right - 12, 0, right, 12, kBlack, 0),
              regionIs(0, top - 12, 12, top, kBlack, 0),
              regionIs(right - 12, top - 12, right, top, kBlack, 0)}) {
            if (!region) {
                return region;
            }
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<VisualImage> cover; // made once the context is current
};

} // namespace

TEST_F(CoverArtEffectCuboidTest, AfterTheFadeInTheBoxShowsTheCoverInTheMiddleAndTheCornersStayBlack) {
    coverFadedIn();
    drawActor(*actor);
    EXPECT_TRUE(middleShowsTheCover());
    EXPECT_TRUE(cornersAreBlack());
    // Both halves of the cover are seen on the faces turned towards the viewer.
    int red = 0;
    int green = 0;
    for (uint32_t y = 0; y < kCanvasHeight; ++y) {
        for (uint32_t x = 0; x < kCanvasWidth; ++x) {
            const RGBA found = pixel(x, y);
            red += found[0] > 250 && found[1] < 5 ? 1 : 0;
            green += found[1] > 250 && found[0] < 5 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 100);
    EXPECT_GT(green, 100);
}

TEST_F(CoverArtEffectCuboidTest, TheBoxTurnsOnceIn54Seconds) {
    coverFadedIn();
    const double before = effect->getAngle();
    const std::vector<uint8_t> first = drawActor(*actor).pixels;
    frameAt(6000);
    EXPECT_NEAR(degreesTurned(before, effect->getAngle()), 360.0 / 54.0, 0.05);
    drawActor(*actor);
    EXPECT_NE(frame.pixels, first);
    EXPECT_TRUE(middleShowsTheCover());
    EXPECT_TRUE(cornersAreBlack());
}

TEST_F(CoverArtEffectCuboidTest, PauseBringsTheBoxToAStandstillAndResumeTurnsOnFromThereSpeedingUp) {
    // Late in a turn: a restart from the angle must not fall back to an earlier one.
    coverFadedIn(35000);
    const double atPause = effect->getAngle();
    ASSERT_GT(atPause, 250.0);
    send(*actor, kAudioPlayPausedEvt);
    framesUntil(40000, 42000); // kFadeOutTimeOnPauseInMS
    const double stopped = effect->getAngle();
    const double braked = degreesTurned(atPause, stopped);
    EXPECT_GT(braked, 0.5) << "slows down rather than stopping at once";
    EXPECT_LT(braked, 360.0 / 54.0 * 2.0 * 0.75) << "slower than it turns";
    frameAt(42100);
    const std::vector<uint8_t> still = drawActor(*actor).pixels;
    frameAt(44000);
    EXPECT_DOUBLE_EQ(effect->getAngle(), stopped);
    EXPECT_EQ(drawActor(*actor).pixels, still) << "stands still";

    send(*actor, kAudioPlayResumedEvt);
    EXPECT_DOUBLE_EQ(effect->getAngle(), stopped) << "goes on from where it stood";
    // The speed-up takes kFadeInTimeOnResumeInMS (2000 ms): each half second turns further.
    double last = effect->getAngle();
    double lastStep = 0.0;
    for (int64_t until = 44500; until <= 46000; until += 500) {
        framesUntil(until - 500, until);
        const double step = degreesTurned(last, effect->getAngle());
        EXPECT_GT(step, lastStep) << until;
        lastStep = step;
        last = effect->getAngle();
    }
    EXPECT_LT(degreesTurned(stopped, effect->getAngle()), 30.0) << "no jump";
    framesUntil(46000, 47000);
    EXPECT_NEAR(degreesTurned(last, effect->getAngle()), 360.0 / 54.0, 0.1) << "at full speed again";
}

// The depth bound below is the most the box may be scaled to; its bounding sphere may ask for less,
// so that it also keeps inside the room the title leaves at every angle of the turn (which the turn
// sessions check frame by frame).
TEST_F(CoverArtEffectCuboidTest, TheBoxIsScaledDownToFitTheDepthRangeAndTheRoomTheTitleLeaves) {
    const double diagonalShare = 1.0 / std::sqrt(3.0); // depth of a cube over its space diagonal
    const struct {
        const char* what;
        uint32_t width;
        uint32_t height;
        int32_t titleHeight;
        bool titleHidden;
        double scale;
    } cases[] = {
        // 110 pixels = 1.8333 units deep and wide; depth range 2.6667.
        {"wide, no title", 160, 120, 0, false, 2.6667 / 1.8333 * diagonalShare},
        // Depth range 2.6667 along the tall side; the title takes 20 of 160 pixels.
        {"tall, title", 120, 160, 20, false, 140.0 / 160.0 * 2.6667 / 1.8333 * diagonalShare},
        {"tall, title hidden", 120, 160, 20, true, 2.6667 / 1.8333 * diagonalShare},
        // Square: depth range 2; the cover 100 pixels (1.6667 units) above a 10-pixel title.
        {"square, title", 120, 120, 10, false, 110.0 / 120.0 * 2.0 / 1.6667 * diagonalShare},
        // The depth range (4 units) takes the whole diagonal.
        {"wider, no title", 240, 120, 0, false, 1.0},
        // The title leaves a cover of 90 pixels, whose diagonal fits.
        {"wide, title", 160, 120, 20, false, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resizeCanvas(c.width, c.height);
        VisualSharedStore::setValue(kTrackInfoTextureHeight, c.titleHeight);
        setPreference(kHideTrackInfoPref, c.titleHidden);
        makeActor();
        deliverCover(*actor, *cover);
        EXPECT_LE(scale(), c.scale + 1e-4);
        EXPECT_GT(scale(), c.scale * 0.6);
        EXPECT_DOUBLE_EQ(effect->getLaidOutScaleFactor(), scale());
        // Every corner of the box stays inside the camera's depth range at any angle.
        const VisualCamera& camera = actor->getCoverAsset().getCamera();
        VisualStageBox* box = actor->getCoverAsset().getStageBox();
        const double width = box->getCoordWidth();
        const double height = box->getCoordHeight();
        const double depth = -box->getCoordDepth();
        EXPECT_LE(std::sqrt(width * width + height * height + depth * depth),
                  camera.getFarPos() - camera.getNearPos() + 1e-9);
    }
}

TEST_F(CoverArtEffectCuboidTest, NoCanvasHeightOrATitleTallerThanTheCanvasGiveNoUnusableScale) {
    // w = h = 1.8333 in a depth range of 2.6667, as on the 160 x 120 canvas.
    const struct {
        const char* what;
        int32_t titleHeight;
        uint32_t canvasHeight;
        double scale;
    } cases[] = {
        {"minimised canvas: the title is left out", 20, 0, 0.83981},
        {"title taller than the canvas: nothing is left", 200, 120, 0.0},
        {"title as tall as the canvas", 120, 120, 0.0},
        {"negative title height counts as none", -40, 120, 0.83981},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(CoverArtEffectCuboid::computeScale(1.8333, 1.8333, 2.6667, c.titleHeight, c.canvasHeight),
                    c.scale, 1e-4);
    }

    // Through the actor: a minimised canvas, then a title that takes more than the canvas.
    makeActor();
    deliverCover(*actor, *cover);
    VisualSharedStore::setValue(kTrackInfoTextureHeight, 20);
    resizeCanvas(kCanvasWidth, 0);
    send(*actor, kCanvasReshapeEvt);
    EXPECT_TRUE(std::isfinite(scale()));
    EXPECT_GE(scale(), 0.0);
    resizeCanvas(kCanvasWidth, kCanvasHeight);
    VisualSharedStore::setValue(kTrackInfoTextureHeight, 400);
    send(*actor, kTrackInfoTextureChangedMsg);
    EXPECT_TRUE(std::isfinite(scale()));
    EXPECT_GE(scale(), 0.0);
    frameAt(5000);
    drawActor(*actor);
    EXPECT_TRUE(cornersAreBlack());
}

TEST_F(CoverArtEffectCuboidTest, AtTheEndOfATrackTheBoxShrinksAndFadesAndASeekBackRestoresItsLaidOutSize) {
    coverFadedIn();
    const double laidOut = scale();
    ASSERT_LT(laidOut, 0.9) << "the 160 x 120 canvas scales the box down";
    at(10000);
    remaining(4000);
    send(*actor, kAudioPlayReachedFadeOutTimeEvt);
    frameAt(12000);
    EXPECT_NEAR(opacity(), 0.5, 1e-3);
    EXPECT_NEAR(scale(), laidOut / 2.0, 1e-2);
    frameAt(14000);
    EXPECT_DOUBLE_EQ(opacity(), 0.0);
    EXPECT_DOUBLE_EQ(scale(), 0.0);
    drawActor(*actor);
    EXPECT_TRUE(regionIs(0, 0, kCanvasWidth, kCanvasHeight, kBlack, 0));

    remaining(60000);
    send(*actor, kTrackPlayPositionChangedEvt);
    frameAt(15000); // kFadeInOutTimeOnShowInMS
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    EXPECT_NEAR(scale(), laidOut, 1e-9) << "the reshape's scale, not 1.0";
    drawActor(*actor);
    EXPECT_TRUE(middleShowsTheCover());
    EXPECT_TRUE(cornersAreBlack());
}

// A cube of side 2 whose bounding sphere (radius √3) is centred 3 units in front of the eye, with the
// room ±1 on a near plane 1 unit away: the sphere may be as large as its distance from the nearest
// side of the pyramid through the room's edges, or from the ends of the depth range.
TEST_F(CoverArtEffectCuboidTest, TheBoundingSphereKeepsInsideThePyramidThroughTheRoomAndTheDepthRange) {
    const CoverArtEffectCuboid::Room room{-1.0, 1.0, -1.0, 1.0};
    const struct {
        const char* what;
        double centreX;
        double centreY;
        double depthRange;
        double scale;
    } cases[] = {
        {"centred: the four sides, 3 / sqrt 2 away", 0.0, 0.0, 10.0, std::sqrt(4.5) / std::sqrt(3.0)},
        {"raised: the top side, 1.5 / sqrt 2 away", 0.0, 1.5, 10.0, std::sqrt(1.125) / std::sqrt(3.0)},
        {"to the left: the left side", -1.5, 0.0, 10.0, std::sqrt(1.125) / std::sqrt(3.0)},
        {"a short depth range of 2", 0.0, 0.0, 2.0, 1.0 / std::sqrt(3.0)},
        {"centred outside the room: nothing", 0.0, 4.0, 10.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double centre[3] = {c.centreX, c.centreY, -3.0};
        EXPECT_NEAR(CoverArtEffectCuboid::computeSphereScale(2.0, 2.0, 2.0, room, 1.0, c.depthRange, centre),
                    c.scale, 1e-9);
    }
}
