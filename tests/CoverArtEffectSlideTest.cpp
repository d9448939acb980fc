/*
 * Checks how the Slide picks, times and places its moves, from plain calculations up to long runs
 * on a drawn canvas. A run creates the actor, delivers a cover and steps time forward with
 * frameAt. The current move is then read back as the location animation of the actor's cover
 * asset, while the effect tells its last rectangle and whether it rests. The effect name and the
 * random seed are set before an actor exists, so it starts with both in place. Fitting a rectangle
 * to the stage and turning one into a stage position are also checked against numbers worked out
 * by hand.
 */
#include "Actions/CoverArt/CoverArtEffectSlide.h"

#include "CoverArtEffectFixture.h"
#include "Tools/Timing/VisualAnimation.h"
#include "Tools/VisualRandom.h"
#include "VisualCamera.h"
#include "VisualStagePosition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Vavavo;

namespace {

// Not "Rectangle": the Windows headers of the GL header have a function of that name.
using SlideRectangle = CoverArtEffectSlide::Rectangle;

// A cover-art actor showing its cover through the Slide, with the show's random numbers seeded.
class CoverArtEffectSlideTest : public CoverArtEffectFixture<CoverArtEffectSlide> {
protected:
    // No actor is made here: the tests that need one call makeActor themselves, after any change
    // of canvas size. The fixed seed matters most to the duration test, whose limits on the
    // shortest and longest move depend on which random numbers are drawn.
    void SetUp() override {
        CoverArtEffectFixture<CoverArtEffectSlide>::SetUp();
        setPreference(kCoverArtEffectPref, "Slide");
        VisualRandom::seed(20240611u);
        cover = gradientCover();
    }

    // 64 x 64 pixels, red growing to the right and green upwards from half strength: every cut-out
    // looks different, and none is dark.
    static std::unique_ptr<VisualImage> gradientCover() {
        std::vector<uint32_t> pixels(64 * 64);
        for (uint32_t y = 0; y < 64; ++y) {
            for (uint32_t x = 0; x < 64; ++x) {
                // At x = 63 red is 128 + 126 = 254, so it stays within its 8 bits and can't spill
                // into alpha; the same goes for green at y = 63. Blue stays 0, which
                // canvasIsCovered relies on.
                pixels[y * 64 + x] = 0xFF000000u | (128u + 2u * x) << 16 | (128u + 2u * y) << 8;
            }
        }
        auto image = std::make_unique<VisualImage>();
        // An ASSERT macro returns without a value and so won't compile in a function that returns
        // an image. With EXPECT a failure is recorded and the test goes on with the image as it
        // is.
        EXPECT_TRUE(image->initWithARGBPixelData(pixels.data(), 64, 64));
        return image;
    }

    // Null means that no animation of the right type holds the cover's location, so callers test
    // the result before using it. They ask again after each frame, because the next move is
    // another animation with another id.
    VisualAnimation* runningMove() const {
        return dynamic_cast<VisualAnimation*>(actor->getCoverAsset().getAnimation(kAnimatedLocation));
    }

    VisualStagePosition coverPosition() const { return actor->getCoverAsset().getStagePosition(); }

    // Every pixel of the last frame shows the cover, none the black canvas.
    ::testing::AssertionResult canvasIsCovered() const {
        for (uint32_t y = 0; y < frame.height; ++y) {
            for (uint32_t x = 0; x < frame.width; ++x) {
                const RGBA found = pixel(x, y);
                // The cover's darkest red and green are 128, so 120 leaves some room for rounding,
                // and blue is 0 in the whole cover. This holds at full opacity: at 0.6 over black,
                // red could be 77 and the check would fail although the cover is there.
                if (found[0] < 120 || found[1] < 120 || found[2] > 4) {
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") is (" << found[0] << ", " << found[1] << ", "
                           << found[2] << ")";
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<VisualImage> cover; // made once the context is current
};

// Covers the sizes and offsets that are computed from a rectangle by division, where a width or
// height of 0 would show up as infinity or NaN.
bool isFinite(const VisualStagePosition& position) {
    return std::isfinite(position.minWidth) && std::isfinite(position.maxWidth) &&
           std::isfinite(position.minHeight) && std::isfinite(position.maxHeight) &&
           std::isfinite(position.horizontalCoordOffset) && std::isfinite(position.verticalCoordOffset);
}

} // namespace

TEST_F(CoverArtEffectSlideTest, MoveKindsFollowTheTargetSharesOfSixtyTwentyTwenty) {
    CoverArtEffectSlide slide(nullptr);
    const CoverArtEffectSlide::MoveKind first[] = {
        CoverArtEffectSlide::kPanMove, CoverArtEffectSlide::kPanMove,  CoverArtEffectSlide::kZoomMove,
        CoverArtEffectSlide::kPanMove, CoverArtEffectSlide::kRestMove,
    };
    // After these five picks the counts are 3, 1 and 1, which is exactly 60, 20 and 20 percent.
    // The order is fixed, and other tests build on it: the first two moves of a cover are pans and
    // the fifth is a rest.
    for (CoverArtEffectSlide::MoveKind expected : first) {
        EXPECT_EQ(slide.pickMoveKind(), expected) << "move " << slide.getMoveCount();
    }
    // Starts at 5 because the loop above has already picked five times, which brings the total to
    // 1000.
    for (int move = 5; move < 1000; ++move) {
        slide.pickMoveKind();
    }
    EXPECT_EQ(slide.getMoveCount(), 1000u);
    EXPECT_NEAR(slide.getKindCount(CoverArtEffectSlide::kPanMove), 600.0, 1.0);
    EXPECT_NEAR(slide.getKindCount(CoverArtEffectSlide::kZoomMove), 200.0, 1.0);
    EXPECT_NEAR(slide.getKindCount(CoverArtEffectSlide::kRestMove), 200.0, 1.0);

    slide.resetStatistics();
    EXPECT_EQ(slide.getMoveCount(), 0u);
    EXPECT_EQ(slide.pickMoveKind(), CoverArtEffectSlide::kPanMove);
}

TEST_F(CoverArtEffectSlideTest, RestsLastFiveToEightSecondsAndOtherMovesFiveToElevenOneAfterTheOther) {
    makeActor();
    deliverCover(*actor, *cover);
    ASSERT_NE(runningMove(), nullptr);
    // The variables from here to rest describe the move in progress. They are kept because, once a
    // frame has replaced that move, the actor and the effect answer for its successor.
    uint32_t moveId = runningMove()->getIdentifier().getId();
    int64_t moveStart = 0;
    uint32_t declared = runningMove()->getDurationInMilliseconds();
    bool rest = effect->lastMoveIsRest();
    int moves = 0;
    int rests = 0;
    uint32_t shortest = 20000;
    uint32_t longest = 0;
    constexpr int64_t kStep = 100;
    for (int64_t t = kStep; moves < 150; t += kStep) {
        frameAt(t);
        VisualAnimation* move = runningMove();
        ASSERT_NE(move, nullptr) << "a move always runs, at " << t;
        // The same id means that the move is still running; a new id means that it ended in this
        // step and its successor has already started.
        if (move->getIdentifier().getId() == moveId) {
            continue;
        }
        // The move that just ended.
        SCOPED_TRACE("move " + std::to_string(moves) + (rest ? " (rest)" : ""));
        EXPECT_GE(declared, 5000u);
        EXPECT_LE(declared, rest ? 8000u : 11000u);
        // A move declared as 5230 ms from time 0 is first seen replaced in the frame at 5300. That
        // is not before 5230 and less than one step of 100 ms after it.
        EXPECT_GE(t - moveStart, declared) << "ended early";
        EXPECT_LT(t - moveStart, declared + kStep + 1)
            << "the next move starts in the frame the last one ends";
        if (rest) {
            ++rests;
        } else {
            shortest = std::min(shortest, declared);
            longest = std::max(longest, declared);
        }
        ++moves;
        moveId = move->getIdentifier().getId();
        moveStart = t;
        declared = move->getDurationInMilliseconds();
        // Read only after the checks on the finished move, since from this frame on the effect
        // reports the new one.
        rest = effect->lastMoveIsRest();
        if (rest) {
            // A rest is still a location animation, with equal ends, so it takes up its time like
            // any other move and runningMove isn't null during it.
            EXPECT_TRUE(move->getStartPosition() == move->getStopPosition())
                << "a rest stays on one rectangle";
        }
    }
    EXPECT_NEAR(rests, 30, 1) << "a fifth of the moves rest";
    // Rests are left out of both extremes, as their shorter range would hide a pan or zoom range
    // that is too narrow. The limits ask the other moves, about 120, to come within 600 ms of both
    // 5000 and 11000.
    EXPECT_LT(shortest, 5600u);
    EXPECT_GT(longest, 10400u);
}

TEST_F(CoverArtEffectSlideTest, ARectangleStickingOutOfTheImageIsCutAtItsEdgeAndShrunkInProportion) {
    // A 64 x 64 image; a wide stage of 8/3 x 2 units takes rectangles 4:3 wide, a tall one 3:4.
    constexpr double kLong = 8.0 / 3.0;
    // In "out on the left" the height of 30 asks for a width of 40 about the centre x = 17, which
    // reaches from -3 to 37. Cutting at 0 leaves 37, the height shrinks to 27.75, rounded up to
    // 28, and centring that on y = 25 gives y = 11.
    const struct {
        const char* what;
        SlideRectangle chosen;
        double stageWidth;
        double stageHeight;
        SlideRectangle fitted;
    } cases[] = {
        {"inside: only widened about its centre", {10, 10, 30, 30}, kLong, 2.0, {5, 10, 40, 30}},
        {"out on the left", {2, 10, 30, 30}, kLong, 2.0, {0, 11, 37, 28}},
        {"out on the right", {30, 10, 30, 30}, kLong, 2.0, {25, 10, 39, 30}},
        {"out at the top", {10, 40, 30, 30}, kLong, 2.0, {9, 40, 32, 24}},
        {"out at the bottom of a tall stage", {10, 2, 30, 30}, 2.0, kLong, {11, 0, 28, 37}},
        {"wider than the image on both sides", {0, 0, 64, 64}, kLong, 2.0, {0, 7, 64, 49}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SlideRectangle fitted =
            CoverArtEffectSlide::fitRectangleToStage(c.chosen, 64, 64, c.stageWidth, c.stageHeight);
        EXPECT_EQ(fitted.x, c.fitted.x);
        EXPECT_EQ(fitted.y, c.fitted.y);
        EXPECT_EQ(fitted.width, c.fitted.width);
        EXPECT_EQ(fitted.height, c.fitted.height);
        // The stage's shape, never narrower across the zoom's side: the stage is covered.
        const double shape = c.stageWidth / c.stageHeight;
        const double aspect = static_cast<double>(fitted.width) / fitted.height;
        // Rounding the height up on a wide stage makes the rectangle slightly too tall rather than
        // too flat. With 39 x 30 the aspect is 1.3, so spanning 8/3 units in width gives a height
        // of about 2.05, enough for the stage's 2. On a tall stage the roles of the sides swap.
        // The 1e-9 allows for exact fits such as 40 x 30.
        if (c.stageHeight < c.stageWidth) {
            EXPECT_LE(aspect, shape + 1e-9);
        } else {
            EXPECT_GE(aspect, shape - 1e-9);
        }
    }

    // The position enlarges the image so that the rectangle spans the stage and shifts it there.
    const VisualStagePosition position =
        CoverArtEffectSlide::getPositionForRectangle({16, 8, 32, 24}, 64, 64, kLong, 2.0);
    EXPECT_EQ(position.horizontalAlignment, kLeftAligned);
    EXPECT_EQ(position.verticalAlignment, kBottomAligned);
    // The rectangle is 32 of 64 pixels wide, so the image must be 64 / 32 = 200 percent of the
    // stage width. The height minimum stays 0 because on a wide stage the width alone sets the
    // size; the tall stage below has it the other way round.
    EXPECT_DOUBLE_EQ(position.minWidth, 200.0);
    EXPECT_DOUBLE_EQ(position.maxWidth, 200.0);
    EXPECT_EQ(position.minWidthUnit, kPercent);
    EXPECT_DOUBLE_EQ(position.minHeight, 0.0);
    // Left of the rectangle lie 16 pixels, half its width, so the image moves left by half the
    // stage width, about 1.33 units. Downwards it is 8 / 24 of 2 units, about 0.67.
    EXPECT_DOUBLE_EQ(position.horizontalCoordOffset, -kLong * 16.0 / 32.0);
    EXPECT_DOUBLE_EQ(position.verticalCoordOffset, -2.0 * 8.0 / 24.0);
    const VisualStagePosition atOrigin =
        CoverArtEffectSlide::getPositionForRectangle({0, 0, 48, 64}, 64, 64, 2.0, kLong);
    EXPECT_DOUBLE_EQ(atOrigin.minHeight, 100.0);
    EXPECT_DOUBLE_EQ(atOrigin.minWidth, 0.0);
    EXPECT_DOUBLE_EQ(atOrigin.horizontalCoordOffset, 0.0);
    EXPECT_DOUBLE_EQ(atOrigin.verticalCoordOffset, 0.0);
}

TEST_F(CoverArtEffectSlideTest, AfterTheFadeInTheCoverFillsTheCanvasAndMovesOnlyWhileItDoesNotRest) {
    makeActor();
    deliverCover(*actor, *cover);
    frameAt(5000);
    ASSERT_DOUBLE_EQ(actor->getCoverAsset().getOpacityValue(), 1.0);
    ASSERT_FALSE(effect->lastMoveIsRest()) << "the first move of a cover is a pan";
    const std::vector<uint8_t> before = drawActor(*actor).pixels;
    EXPECT_TRUE(canvasIsCovered());
    // The first move may end between 5000 and 6000, but the second is a pan as well, so the
    // picture changes either way.
    frameAt(6000);
    EXPECT_NE(drawActor(*actor).pixels, before) << "a pan moves the cover";
    EXPECT_TRUE(canvasIsCovered());

    // The fifth move of a cover is its first rest.
    int64_t t = 6000;
    // Four moves of at most 11 seconds come before the rest, so it starts by about 44 seconds; the
    // limit of 60 only ends the loop if no rest comes.
    while (!effect->lastMoveIsRest() && t < 60000) {
        t += 100;
        frameAt(t);
    }
    ASSERT_TRUE(effect->lastMoveIsRest());
    // A rest lasts at least 5 seconds, so both frames, 1 and 2 seconds on, fall within the same
    // one.
    frameAt(t + 1000);
    const std::vector<uint8_t> resting = drawActor(*actor).pixels;
    EXPECT_TRUE(canvasIsCovered());
    frameAt(t + 2000);
    EXPECT_EQ(drawActor(*actor).pixels, resting) << "a rest keeps the cover still";
}

TEST_F(CoverArtEffectSlideTest, PauseFreezesTheCoverWhileTheActorDimsItAndResumeGlidesOnFromThere) {
    makeActor();
    deliverCover(*actor, *cover);
    frameAt(3000); // mid-way through the first move, which lasts at least 5 s
    ASSERT_NE(runningMove(), nullptr);
    // 3000 of the 5000 ms of the fade-in have passed, which gives 0.6. The dimming starts from
    // this value and not from 1.
    ASSERT_DOUBLE_EQ(actor->getCoverAsset().getOpacityValue(), 0.6);
    const VisualStagePosition frozen = coverPosition();

    send(*actor, kAudioPlayPausedEvt);
    EXPECT_EQ(runningMove(), nullptr);
    EXPECT_TRUE(coverPosition() == frozen) << "the cover stays where the move had brought it";
    frameAt(4000);
    // Halfway from 0.6 to 0.15: the dimming takes 2 seconds, from 3000 to 5000, so the frame at
    // 5100 shows its final value.
    EXPECT_NEAR(actor->getCoverAsset().getOpacityValue(), 0.375, 1e-3) << "the pause dimming runs";
    frameAt(5100);
    EXPECT_DOUBLE_EQ(actor->getCoverAsset().getOpacityValue(), 0.15);
    EXPECT_TRUE(coverPosition() == frozen);
    const std::vector<uint8_t> paused = drawActor(*actor).pixels;
    frameAt(8000);
    EXPECT_EQ(drawActor(*actor).pixels, paused);

    // The time is set before the message, so the new move begins at 9000 and the frame at 9000 is
    // its very start, still at the frozen position.
    at(9000);
    send(*actor, kAudioPlayResumedEvt);
    VisualAnimation* move = runningMove();
    ASSERT_NE(move, nullptr);
    EXPECT_TRUE(move->getStartPosition() == frozen) << "the new move starts where the cover stopped";
    EXPECT_FALSE(move->getStopPosition() == frozen) << "towards a new rectangle";
    EXPECT_TRUE(coverPosition() == frozen);
    frameAt(9000);
    EXPECT_TRUE(coverPosition() == frozen);
    frameAt(10000);
    EXPECT_FALSE(coverPosition() == frozen);

    // A second resume, without a pause before it, leaves the running move alone.
    const uint32_t running = move->getIdentifier().getId();
    send(*actor, kAudioPlayResumedEvt);
    ASSERT_NE(runningMove(), nullptr);
    EXPECT_EQ(runningMove()->getIdentifier().getId(), running);
}

TEST_F(CoverArtEffectSlideTest, ZoomsBelowOneAndTinyImagesStillGiveRectanglesInsideTheImage) {
    const struct {
        const char* what;
        uint32_t canvasWidth, canvasHeight, imageWidth, imageHeight;
    } cases[] = {
        {"tall image on a wide canvas: zoom from 0.75", 160, 120, 200, 1000},
        {"wide image on a tall canvas: zoom from 0.75", 120, 160, 1000, 200},
        {"tiny canvas, big image", 16, 12, 2000, 1000},
        {"big canvas, tiny image", 640, 480, 8, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resizeCanvas(c.canvasWidth, c.canvasHeight);
        const std::vector<uint32_t> pixels(static_cast<size_t>(c.imageWidth) * c.imageHeight, 0xFF808080u);
        VisualImage image;
        ASSERT_TRUE(image.initWithARGBPixelData(pixels.data(), c.imageWidth, c.imageHeight));
        makeActor();
        deliverCover(*actor, image);
        const VisualCamera camera;
        int moves = 0;
        uint32_t moveId = 0;
        // Forty moves of at most 11 seconds, each noticed up to 250 ms late, take about 450
        // seconds, so the time limit is reached only if moves fail to follow one another.
        for (int64_t t = 0; moves < 40 && t < 600000; t += 250) {
            frameAt(t);
            VisualAnimation* move = runningMove();
            ASSERT_NE(move, nullptr);
            if (move->getIdentifier().getId() == moveId) {
                continue;
            }
            moveId = move->getIdentifier().getId();
            ++moves;
            EXPECT_LE(move->getDurationInMilliseconds(), 11000u);
            const SlideRectangle chosen = effect->getLastRectangle();
            const SlideRectangle fitted = CoverArtEffectSlide::fitRectangleToStage(
                chosen, c.imageWidth, c.imageHeight, camera.getCoordWidth(), camera.getCoordHeight());
            // Both are checked because fitting changes the rectangle: the chosen one may lie
            // inside the image and the widened one stick out.
            for (const SlideRectangle& r : {chosen, fitted}) {
                EXPECT_GE(r.x, 0);
                EXPECT_GE(r.y, 0);
                EXPECT_GE(r.width, 1);
                EXPECT_GE(r.height, 1);
                EXPECT_LE(r.x + r.width, static_cast<int32_t>(c.imageWidth));
                EXPECT_LE(r.y + r.height, static_cast<int32_t>(c.imageHeight));
            }
            for (const VisualStagePosition& p : {move->getStartPosition(), move->getStopPosition()}) {
                EXPECT_TRUE(isFinite(p));
                // One of the two minimums is 0 by design, so the larger one is the side that sets
                // the size.
                EXPECT_GE(std::max(p.minWidth, p.minHeight), 100.0 - 1e-9) << "never smaller than the stage";
                // A positive offset would pull the image's left or lower edge into the stage and
                // leave a gap there.
                EXPECT_LE(p.horizontalCoordOffset, 0.0);
                EXPECT_LE(p.verticalCoordOffset, 0.0);
            }
            VisualStageBox& box = *actor->getCoverAsset().getStageBox();
            EXPECT_TRUE(std::isfinite(box.getCoordWidth()) && std::isfinite(box.getLeftCoord()));
        }
        EXPECT_EQ(moves, 40);
        // The actor goes before the image, which is destroyed at the end of this pass, and before
        // the next case resizes the canvas.
        actor.reset();
    }
}

TEST_F(CoverArtEffectSlideTest, WithoutACoverNoMoveStartsAndTheFirstCoverStartsOne) {
    makeActor();
    EXPECT_EQ(runningMove(), nullptr);
    // With no cover there is nothing to freeze, and the resume must not start a move on an empty
    // asset.
    send(*actor, kAudioPlayPausedEvt);
    send(*actor, kAudioPlayResumedEvt);
    frameAt(1000);
    EXPECT_EQ(runningMove(), nullptr);

    at(2000);
    deliverCover(*actor, *cover);
    ASSERT_NE(runningMove(), nullptr);
    frameAt(3000);
    EXPECT_FALSE(coverPosition() == VisualStagePosition()) << "the cover shows a cut-out";

    // A new track ends the moves; switching to the Slide with a cover present starts one at once.
    send(*actor, kAudioPlayTrackChangedEvt);
    EXPECT_EQ(runningMove(), nullptr);
    // The track change ended the moves, so a cover is delivered again; the switch back to the
    // Slide then has one to start with and needs no further delivery.
    deliverCover(*actor, *cover);
    sendEffectName(*actor, "None");
    EXPECT_EQ(runningMove(), nullptr) << "the Slide takes its move along when it goes";
    sendEffectName(*actor, "Slide");
    // Switching effects replaced the object that the fixture's pointer referred to, so it has to
    // be fetched again from the actor before use.
    effect = dynamic_cast<CoverArtEffectSlide*>(actor->getEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(runningMove(), nullptr);
    EXPECT_NE(actor->getCoverAsset().getAnimation(kAnimatedOpacity), nullptr) << "the actor's fade-in runs";
}
