/*
 * Tests the waving flag from two sides: the numbers behind it (phase, wave speed, control points)
 * and the pixels drawn from them. A test delivers the two-tone cover, lets the fade-in pass, then
 * moves the clock with frameAt, which advances the wave, and calls drawActor for a picture. The
 * pixel helpers read the last frame drawn, so they say nothing about a later time until the actor
 * is drawn again. The suite runs once per way of evaluating the surface; that switch is static, so
 * setting up and tearing down have to stay paired.
 */
#include "Actions/CoverArt/CoverArtEffectFlag.h"

#include "CoverArtEffectFixture.h"
#include "LogCapture.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "VisualCamera.h"
#include "VisualGraphics.h"
#include "VisualNurbs.h"
#include "VisualStageBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Vavavo;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The effect "Flag" of a cover-art actor on the 160 x 120 canvas, drawn through the GLU renderer
// (false) or with the surface evaluated here (true). The cover box spans -55/60 ... 55/60 stage units
// each way; seen at the flag's mean depth (6.33 behind the eye, near plane 5) it covers about columns
// 37 ... 123 and rows 17 ... 103. The wave moves points by up to a third of that depth, so the
// regions below stay inside whatever the phase: rows 70 ... 87 show the cover's upper (red) half, rows
// 33 ... 50 its lower (green) half, columns 48 ... 100.
class CoverArtEffectFlagTest : public CoverArtEffectFixture<CoverArtEffectFlag>,
                               public ::testing::WithParamInterface<bool> {
protected:
    // The bounds are half-open: with kRedTop 88 the last row looked at is 87. Each colour region
    // is thus 52 columns by 18 rows.
    static constexpr uint32_t kLeft = 48;
    static constexpr uint32_t kRight = 100;
    static constexpr uint32_t kRedBottom = 70;
    static constexpr uint32_t kRedTop = 88;
    static constexpr uint32_t kGreenBottom = 33;
    static constexpr uint32_t kGreenTop = 51;

    void SetUp() override {
        CoverArtEffectFixture<CoverArtEffectFlag>::SetUp();
        VisualNurbs::setEvaluatesOnCpu(GetParam());
        setPreference(kCoverArtEffectPref, "Flag");
        cover = twoToneCover();
    }

    void TearDown() override {
        // The actor deletes its surface from the graphics singleton, which the base disposes.
        actor.reset();
        cover.reset();
        // The switch outlives the fixture; left at true it would carry over into tests that don't
        // set it.
        VisualNurbs::setEvaluatesOnCpu(false);
        CoverArtEffectFixture<CoverArtEffectFlag>::TearDown();
    }

    // A new actor whose cover arrived at start and has faded in.
    void coverFadedIn(int64_t start = 0) {
        makeActorWithCoverFadedIn(*cover, start);
        // The brightness ranges in the tests are worked out for full opacity, so a flag still
        // fading stops the test here.
        ASSERT_DOUBLE_EQ(effect->getFlagOpacity(), 1.0);
    }

    // Looked up by identifier on every call rather than kept, so a deleted surface shows up as
    // null and a replaced one is found.
    VisualNurbs* surface() const { return graphics()->getNurbsObject(effect->getNurbsIdentifier()); }

    // One colour everywhere.
    static std::unique_ptr<VisualImage> plainCover(uint32_t argb) {
        std::vector<uint32_t> pixels(64 * 64, argb);
        auto image = std::make_unique<VisualImage>();
        EXPECT_TRUE(image->initWithARGBPixelData(pixels.data(), 64, 64));
        return image;
    }

    // Every pixel of the region shows colour channel `channel` between low and high (of 255) and the
    // other two channels dark.
    ::testing::AssertionResult regionShows(uint32_t bottom, uint32_t top, int channel, int low,
                                           int high) const {
        for (uint32_t y = bottom; y < top; ++y) {
            for (uint32_t x = kLeft; x < kRight; ++x) {
                const RGBA found = pixel(x, y);
                for (int c = 0; c < 3; ++c) {
                    const bool fits =
                        c == channel ? (found[c] >= low && found[c] <= high) : found[c] <= kTolerance;
                    if (!fits) {
                        // Stops at the first pixel that doesn't fit and reports its three
                        // channels, which tells a wrong colour from wrong lighting.
                        return ::testing::AssertionFailure()
                               << "pixel (" << x << ", " << y << ") is (" << found[0] << ", " << found[1]
                               << ", " << found[2] << "), expected channel " << channel << " in " << low
                               << " ... " << high;
                    }
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Share of the central region's pixels that are not black.
    double litShare() const {
        uint32_t lit = 0;
        uint32_t all = 0;
        for (uint32_t y = kGreenBottom; y < kRedTop; ++y) {
            for (uint32_t x = kLeft; x < kRight; ++x, ++all) {
                const RGBA found = pixel(x, y);
                lit += (found[0] > 40 || found[1] > 40 || found[2] > 40) ? 1 : 0;
            }
        }
        return static_cast<double>(lit) / all;
    }

    // The leftmost column that is not black, per row of the flag's middle.
    std::vector<int> leftEdge() const {
        std::vector<int> edge;
        for (uint32_t y = 30; y < 90; ++y) {
            int column = -1;
            // A negative column doubles as "not found yet": the first lit pixel ends the loop, and
            // a row that is black throughout keeps -1.
            for (uint32_t x = 0; x < kCanvasWidth && column < 0; ++x) {
                const RGBA found = pixel(x, y);
                column = (found[0] > 40 || found[1] > 40) ? static_cast<int>(x) : -1;
            }
            edge.push_back(column);
        }
        return edge;
    }

    std::unique_ptr<VisualImage> cover; // made once the context is current
};

// Gives the two runs readable names in the test output; true is the surface evaluated on the CPU.
std::string pathName(const ::testing::TestParamInfo<bool>& param) {
    return param.param ? "EvaluatedHere" : "ThroughGlu";
}

INSTANTIATE_TEST_SUITE_P(BothPaths, CoverArtEffectFlagTest, ::testing::Bool(), pathName);

// Lit by light 0 from the viewer with the light model's ambient 0.6 and the material at the flag's
// opacity 1.0: 0.6 + the diffuse share, between 0.6 (a face turned away) and 1.0 (clamped).
TEST_P(CoverArtEffectFlagTest, AfterTheFadeInTheCoverShowsRedAboveGreenLitByAmbientAndDiffuseLight) {
    coverFadedIn();
    for (int64_t ms : {5000, 6300, 7700}) {
        SCOPED_TRACE("at " + std::to_string(ms) + " ms");
        frameAt(ms);
        drawActor(*actor);
        // The darkest lit value is 0.6 x 255 = 153; 150 leaves three levels for rounding.
        EXPECT_TRUE(regionShows(kRedBottom, kRedTop, 0, 150, 255));
        EXPECT_TRUE(regionShows(kGreenBottom, kGreenTop, 1, 150, 255));
        // These four borders lie outside the flag's outline, with room left for the sideways
        // swing, so a single coloured pixel here means that the flag is too large or misplaced.
        EXPECT_TRUE(regionIs(0, 0, 25, kCanvasHeight, kBlack, 0));
        EXPECT_TRUE(regionIs(135, 0, kCanvasWidth, kCanvasHeight, kBlack, 0));
        EXPECT_TRUE(regionIs(0, 0, kCanvasWidth, 8, kBlack, 0));
        EXPECT_TRUE(regionIs(0, 112, kCanvasWidth, kCanvasHeight, kBlack, 0));
    }
}

// Recomputes the expected control points from the phase the effect reports, then compares two
// frames one second apart, first in the points and then in the pixels.
TEST_P(CoverArtEffectFlagTest, TheLeftEdgeStaysWhileTheRestWavesNeighboursSixtyFourDegreesApart) {
    coverFadedIn();
    VisualStageBox& box = *actor->getCoverAsset().getStageBox();
    // A second camera with the same near plane supplies the depth range. With near 5 and a range
    // of 2.6667 the flag's centre lies at -6.3333, and the wave reaches 1.3333 to either side of
    // it.
    VisualCamera camera;
    camera.setPerspectiveProjection(5.0);
    const double depthCentre = -(camera.getNearPos() + camera.getCoordDepth() / 2.0);
    const double amplitude = camera.getCoordDepth() / 2.0;

    std::vector<float> previous;
    double previousPhase = 0.0;
    std::vector<int> previousEdge;
    std::vector<uint8_t> previousPixels;
    for (int64_t ms : {5000, 6000}) {
        SCOPED_TRACE("at " + std::to_string(ms) + " ms");
        frameAt(ms);
        const Frame& shown = drawActor(*actor);
        // The count is of floats, not points: 8 x 8 points with three coordinates each make 192.
        ASSERT_EQ(surface()->getControlPointsCount(), 192u);
        const float* points = surface()->getControlPoints();
        // Points are stored column by column from the left, each column from bottom to top, so the
        // first eight are the fixed left edge. Eight points leave seven gaps, hence the division
        // by 7.
        for (uint32_t p = 0; p < 8; ++p) {
            EXPECT_FLOAT_EQ(points[p * 3], static_cast<float>(box.getLeftCoord()));
            EXPECT_FLOAT_EQ(points[p * 3 + 1],
                            static_cast<float>(box.getBottomCoord() + box.getCoordHeight() * p / 7));
            EXPECT_FLOAT_EQ(points[p * 3 + 2], static_cast<float>(depthCentre));
        }
        // Point 8 is the first one free to move, 35 lies in column 4, where the sideways swing
        // changes its sign, and 63 is the last of the grid.
        for (uint32_t k : {8u, 9u, 35u, 63u}) {
            // Neighbouring points are one phase unit and so 64 degrees apart. At phase 0, point 8
            // would stand at 512 degrees, which is 152, with a sine of 0.469 and a z of 0.626 from
            // the centre.
            const double z = std::sin(64.0 * 2.0 * kPi * (k + effect->getPhase()) / 360.0) * amplitude;
            EXPECT_NEAR(points[k * 3 + 2], z + depthCentre, 1e-5) << "point " << k;
            const double swing = (k / 8 < 4 ? 1.0 : -1.0) * z * static_cast<double>(0.09f);
            EXPECT_NEAR(points[k * 3], box.getLeftCoord() + swing + box.getCoordWidth() * (k / 8) / 7, 1e-5);
        }
        // A copy, because the comparison in the next round needs these values after the surface
        // has moved on.
        const std::vector<float> current(points, points + 192);
        const std::vector<int> edge = leftEdge();
        if (!previous.empty()) {
            // A phase unit is worth 64 degrees of the sine, so a step of -1.44 moves the wave by
            // about 92 degrees, enough for a clear difference between the two frames.
            EXPECT_NEAR(effect->getPhase() - previousPhase, -1.44, 1e-4) << "360 degrees in 250 s, downwards";
            // 24 floats are the eight points of the left edge; the points after them must differ.
            EXPECT_TRUE(std::equal(current.begin(), current.begin() + 24, previous.begin()));
            EXPECT_NE(std::vector<float>(current.begin() + 24, current.end()),
                      std::vector<float>(previous.begin() + 24, previous.end()));
            EXPECT_EQ(edge, previousEdge) << "the left edge stays put";
            uint32_t changed = 0;
            for (uint32_t y = 20; y < 100; ++y) {
                for (uint32_t x = 90; x < 130; ++x) {
                    // Four bytes per pixel, rows without padding. Red and green are enough to
                    // compare, since the cover has no blue.
                    const size_t index = (static_cast<size_t>(y) * kCanvasWidth + x) * 4;
                    changed += shown.pixels[index] != previousPixels[index] ||
                               shown.pixels[index + 1] != previousPixels[index + 1];
                }
            }
            EXPECT_GT(changed, 200u) << "the right side moved";
        }
        previous = current;
        previousPhase = effect->getPhase();
        previousEdge = edge;
        previousPixels = shown.pixels;
    }
}

TEST_P(CoverArtEffectFlagTest, SteadyFramesMoveOnlyTheControlPointsAndCreateNoTextures) {
    coverFadedIn();
    drawActor(*actor);
    const VisualNurbs* before = surface();
    // Read after the first draw, so that a texture made for that draw doesn't count against the
    // ten steady frames.
    const uint64_t texturesBefore = VisualGraphics::getWorkCounters().texturesCreated;
    for (int64_t ms = 5100; ms <= 6000; ms += 100) {
        frameAt(ms);
        drawActor(*actor);
    }
    EXPECT_EQ(VisualGraphics::getWorkCounters().texturesCreated, texturesBefore);
    EXPECT_EQ(surface(), before) << "the same surface";
}

TEST_P(CoverArtEffectFlagTest, PauseSlowsTheWaveToAStopAndResumeSpeedsItUpAgainUpwards) {
    coverFadedIn();
    // Paused at a phase of about 230 degrees: the wave does not wrap at 360 while the test watches it.
    const double base = CoverArtEffectFlag::getBaseWaveSpeed();
    EXPECT_DOUBLE_EQ(effect->getWaveSpeed(), base);
    frameAt(100000);
    send(*actor, kAudioPlayPausedEvt);
    frameAt(101000);
    EXPECT_GT(effect->getWaveSpeed(), 0.0);
    EXPECT_LT(effect->getWaveSpeed(), base);
    frameAt(102000); // kFadeOutTimeOnPauseInMS later
    // One frame past the end of the slow-down, so that the exact zero below doesn't hang on the
    // very last step of the fade.
    frameAt(102100);
    EXPECT_EQ(effect->getWaveSpeed(), 0.0) << "the wave is gone";
    // The phase is compared for equality later: a stopped wave may not creep at all, and the
    // resume has to start from this value.
    const double stoppedPhase = effect->getPhase();
    const std::vector<uint8_t> still = drawActor(*actor).pixels;
    frameAt(104000);
    EXPECT_EQ(effect->getPhase(), stoppedPhase);
    EXPECT_TRUE(drawActor(*actor).pixels == still) << "the flag stands still";

    at(110000);
    send(*actor, kAudioPlayResumedEvt);
    // No time has passed since the resume, so the speed is still practically zero; the small
    // margin allows for a fade that starts just above it.
    EXPECT_LE(effect->getWaveSpeed(), base * 1e-3) << "from a standstill";
    frameAt(111000);
    EXPECT_GT(effect->getWaveSpeed(), 0.0);
    EXPECT_LT(effect->getWaveSpeed(), base);
    EXPECT_GT(effect->getPhase(), stoppedPhase) << "from the same phase, upwards";
    frameAt(112000); // kFadeInTimeOnResumeInMS later
    frameAt(112100);
    EXPECT_NEAR(effect->getWaveSpeed(), base, base * 1e-9);
    // Measured from a frame after the speed-up has ended, so the next 1000 ms run at full speed
    // throughout and the phase gains base x 1000.
    const double phase = effect->getPhase();
    frameAt(113100);
    EXPECT_NEAR(effect->getPhase() - phase, base * 1000.0, 1e-4) << "upwards now";
    EXPECT_FALSE(drawActor(*actor).pixels == still);
}

TEST_P(CoverArtEffectFlagTest, PausingDuringTheSpeedUpSlowsDownFromTheSpeedReached) {
    coverFadedIn();
    const double base = CoverArtEffectFlag::getBaseWaveSpeed();
    at(10000);
    send(*actor, kAudioPlayPausedEvt);
    frameAt(12100);
    at(20000);
    send(*actor, kAudioPlayResumedEvt);
    // 600 ms into the speed-up of 2000 ms. The bounds below make sure that the speed is neither
    // near zero nor near full, otherwise the test couldn't tell where the slow-down starts.
    frameAt(20600);
    const double reached = effect->getWaveSpeed();
    ASSERT_GT(reached, 0.05 * base);
    ASSERT_LT(reached, 0.5 * base);
    send(*actor, kAudioPlayPausedEvt);
    // The clock hasn't moved since the speed was read, so any difference would be a jump caused by
    // the pause itself.
    EXPECT_NEAR(effect->getWaveSpeed(), reached, base * 1e-3) << "not from full speed";
    frameAt(21000);
    EXPECT_LT(effect->getWaveSpeed(), reached);
    frameAt(23000);
    frameAt(23100);
    EXPECT_EQ(effect->getWaveSpeed(), 0.0);
}

TEST_P(CoverArtEffectFlagTest, TheFadeOutBeforeTheEndOfTheTrackDarkensTheFlagsMaterialToBlack) {
    coverFadedIn();
    at(10000);
    VisualAudioLab::getInstance()->setTotalTimeOfCurrentTrack(180000);
    // 180000 - 176000 leaves 4000 ms for the fade: from 10000 it is half done at 12000 and over at
    // 14000.
    VisualPlayerState::getInstance()->setTrackPlayPositionInMS(176000);
    send(*actor, kAudioPlayReachedFadeOutTimeEvt);
    frameAt(12000);
    EXPECT_NEAR(effect->getFlagOpacity(), 0.5, 1e-9);
    drawActor(*actor);
    // 0.6 x 0.5 ambient + up to 0.5 diffuse.
    EXPECT_TRUE(regionShows(kRedBottom, kRedTop, 0, 75, 206));
    frameAt(14000);
    EXPECT_DOUBLE_EQ(effect->getFlagOpacity(), 0.0);
    const Frame& dark = drawActor(*actor);
    uint32_t colouredPixels = 0;
    for (size_t index = 0; index < dark.pixels.size(); index += 4) {
        colouredPixels += (dark.pixels[index] | dark.pixels[index + 1] | dark.pixels[index + 2]) != 0 ? 1 : 0;
    }
    EXPECT_EQ(colouredPixels, 0u) << "black (the material's alpha, 0, is written too)";
}

TEST_P(CoverArtEffectFlagTest, ThePolygonMessageOutlinesTheFlagAndTheFillMessageFillsItAgain) {
    coverFadedIn();
    drawActor(*actor);
    EXPECT_GT(litShare(), 0.99);
    send(*actor, kNurbsPolygonMsg);
    EXPECT_EQ(surface()->getDisplayMode(), 1);
    drawActor(*actor);
    // Outlines leave most of the region black, but not all of it: the lower bound catches a flag
    // that has vanished, the upper one a flag that is still filled.
    EXPECT_GT(litShare(), 0.02);
    EXPECT_LT(litShare(), 0.5);
    send(*actor, kNurbsFillMsg);
    EXPECT_EQ(surface()->getDisplayMode(), 0);
    drawActor(*actor);
    EXPECT_GT(litShare(), 0.99);
}

// The surface maps the texture of the image the cover holds now: a cover of the next track, and an
// image put into the cover asset behind the effect's back, show their own colours once the images they
// replaced (and their textures) are gone.
TEST_P(CoverArtEffectFlagTest, AReplacedCoverShowsTheNewCoversColours) {
    coverFadedIn();
    // The test's own image goes before the first draw, so the flag can only show what the cover
    // asset holds.
    cover.reset();
    drawActor(*actor);
    ASSERT_TRUE(regionShows(kRedBottom, kRedTop, 0, 150, 255));

    // Clears the way for the next track's cover; the inner scope then destroys the blue image
    // before anything is drawn with it.
    send(*actor, kAudioPlayTrackChangedEvt);
    {
        auto blue = plainCover(0xFF0000FF);
        at(10000);
        deliverCover(*actor, *blue);
    }
    frameAt(15000);
    drawActor(*actor);
    EXPECT_TRUE(regionShows(kRedBottom, kRedTop, 2, 150, 255));
    EXPECT_TRUE(regionShows(kGreenBottom, kGreenTop, 2, 150, 255));

    {
        auto green = plainCover(0xFF00FF00);
        // No message tells the effect about this image, so the next draw has to notice the change
        // by itself.
        actor->getCoverAsset().setImage(*green);
    }
    drawActor(*actor);
    EXPECT_TRUE(regionShows(kRedBottom, kRedTop, 1, 150, 255));
    EXPECT_TRUE(regionShows(kGreenBottom, kGreenTop, 1, 150, 255));
}

TEST_P(CoverArtEffectFlagTest, WithoutItsSurfaceTheFlagDrawsNothingUntilTheNextCoverMakesOne) {
    coverFadedIn();
    // The effect keeps its identifier, which now leads to no surface.
    graphics()->deleteNurbsObject(effect->getNurbsIdentifier());
    {
        LogCapture capture;
        drawActor(*actor);
        EXPECT_TRUE(regionIs(0, 0, kCanvasWidth, kCanvasHeight, kBlack, 0));
        if (LogCapture::isAvailable()) {
            const auto texts = capture.texts();
            // Guards the access to the first text below.
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(
                texts[0].rfind(
                    "coverNurbs is NULL in file: ..\\..\\source\\Actions\\CoverArt\\CoverArtEffectFlag", 0),
                0u)
                << texts[0];
        }
    }
    // A delivered cover lays the effect out anew and so makes a surface; 10000 is late enough for
    // its fade-in to be over.
    deliverCover(*actor, *cover);
    ASSERT_NE(surface(), nullptr);
    frameAt(10000);
    drawActor(*actor);
    EXPECT_TRUE(regionShows(kRedBottom, kRedTop, 0, 150, 255));
}

TEST_P(CoverArtEffectFlagTest, SwitchingToAnotherEffectDeletesTheSurfaceAndEndsTheWave) {
    coverFadedIn();
    // Copied while the effect still exists; the switch replaces it, and the fixture's pointer is
    // cleared right after so that nothing uses it.
    const VisualIdentifier nurbsIdentifier = effect->getNurbsIdentifier();
    ASSERT_NE(surface(), nullptr);
    sendEffectName(*actor, "None");
    effect = nullptr;
    EXPECT_EQ(graphics()->getNurbsObject(nurbsIdentifier), nullptr);
    // The wave is registered under the actor's identifier, which outlives the effect, so it
    // doesn't end just because the effect is gone.
    EXPECT_EQ(VisualAnimationRegistry::getAnimation(actor->getActorIdentifier(), kCustomAnimatedProperty),
              nullptr);
    frameAt(60000); // every fade of the switch is over
    EXPECT_EQ(VisualAnimationRegistry::getNumberOfAnimations(), 0u) << "no endless wave left behind";
}

} // namespace
