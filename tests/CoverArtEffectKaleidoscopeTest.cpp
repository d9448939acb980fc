/*
 * Tests the mirrored tiles of the kaleidoscope: where they lie, which part of the cover they show,
 * how that cut drifts and how fades reach them. Delivering a cover or reshaping the canvas makes a
 * new set of tiles with the cut at its start, while drawing moves the cut on once enough time has
 * passed. Tile pointers are therefore good only until the next layout, and a test that predicts
 * the drift must first restart the named timer and seed the shared random source, so that both
 * start from a known state.
 */
#include "Actions/CoverArt/CoverArtEffectKaleidoscope.h"

#include "CoverArtEffectFixture.h"
#include "Tools/VisualRandom.h"
#include "VisualAsset.h"
#include "VisualGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Vavavo;

namespace {

// About 0.433, so a tile is 0.866 high and its columns stand 0.75 apart.
const double kRowStep = std::sqrt(3.0) / 4.0; // half a tile's height; a tile is one stage unit wide
constexpr double kStep = CoverArtEffectKaleidoscope::kMaxDriftStep;

// The cover-art actor with the effect Kaleidoscope (from the preferences) on the 160 x 120 canvas.
// The cover tells the cut's region by colour: yellow around the cut's apex (t 0.6 ... 0.9), red left
// and green right of its middle below that, and blue outside s 0.15 ... 0.85 and above t 0.9, where
// no part of the cut reaches.
class CoverArtEffectKaleidoscopeTest : public CoverArtEffectFixture<CoverArtEffectKaleidoscope> {
protected:
    void SetUp() override {
        CoverArtEffectFixture<CoverArtEffectKaleidoscope>::SetUp();
        setPreference(kCoverArtEffectPref, "Kaleidoscope");
        cover = cutCover();
    }

    static std::unique_ptr<VisualImage> cutCover() {
        constexpr uint32_t kSize = 64;
        std::vector<uint32_t> pixels(kSize * kSize);
        for (uint32_t row = 0; row < kSize; ++row) {
            for (uint32_t column = 0; column < kSize; ++column) {
                // Sampled at pixel centres. Column 9 gives s = 0.148 and stays blue, column 10
                // gives 0.164 and belongs to the cut; row 57 (t = 0.898) is the last one that
                // isn't blue.
                const double s = (column + 0.5) / kSize;
                const double t = (row + 0.5) / kSize;
                uint32_t color = 0xFF0000FF;
                if (s >= 0.15 && s <= 0.85 && t <= 0.9) {
                    color = t >= 0.6 ? 0xFFFFFF00 : s < 0.5 ? 0xFFFF0000 : 0xFF00FF00;
                }
                pixels[row * kSize + column] = color;
            }
        }
        auto image = std::make_unique<VisualImage>();
        EXPECT_TRUE(image->initWithARGBPixelData(pixels.data(), kSize, kSize));
        return image;
    }

    // A new actor whose cover arrived at start and has faded in (5000 ms later).
    void coverFadedIn(int64_t start = 0) {
        makeActorWithCoverFadedIn(*cover, start);
        // firstBox and the tile loops rely on a layout, so a missing one ends the check here
        // instead of at a null tile.
        ASSERT_GT(effect->getNumberOfTiles(), 0u);
    }

    // The pointers belong to the effect and are out of date after the next layout.
    std::vector<VisualAsset*> tiles() const {
        std::vector<VisualAsset*> all;
        for (std::size_t index = 0; index < effect->getNumberOfTiles(); ++index) {
            all.push_back(effect->getTile(index));
        }
        return all;
    }

    // Every tile at opacity, within tolerance.
    ::testing::AssertionResult everyTileIsAt(double opacity, double tolerance = 1e-9) const {
        for (VisualAsset* tile : tiles()) {
            if (std::fabs(tile->getOpacityValue() - opacity) > tolerance) {
                return ::testing::AssertionFailure()
                       << "a tile is at " << tile->getOpacityValue() << ", not " << opacity;
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Moves the cut of every tile by (ds, dt), as the drift does.
    void shiftCut(double ds, double dt) const {
        for (VisualAsset* tile : tiles()) {
            VisualStageBox* box = tile->getStageBox();
            for (std::size_t index = 0; index < box->getNumberOfVertexChains(); ++index) {
                for (const auto& vertex : *box->getVertexChainAt(index)) {
                    vertex->relS += ds;
                    vertex->relT += dt;
                }
            }
            // The vertices were changed directly, so the box has to bring itself up to date with
            // them before it is asked for its bounds or drawn.
            box->update();
        }
    }

    VisualStageBox& firstBox() const { return *effect->getTile(0)->getStageBox(); }

    // The yellow around a tile's centre at stage coordinates (x, y) of the last frame, at strength.
    ::testing::AssertionResult tileCentreIsShownAt(double x, double y, double strength) const {
        // Half the shorter side is one stage unit, 60 pixels on the 160 x 120 canvas. A tile at
        // (0.75, 0.433) is thus looked for at column 125 and row 86, as a block of 4 x 4 pixels.
        const double unit = std::min(frame.width, frame.height) / 2.0;
        const auto column = static_cast<uint32_t>(std::lround(x * unit + frame.width / 2.0));
        const auto row = static_cast<uint32_t>(std::lround(y * unit + frame.height / 2.0));
        const int level = static_cast<int>(std::lround(255 * strength));
        return regionIs(column - 2, row - 2, column + 2, row + 2, {level, level, 0, 255}, kTolerance);
    }

    std::unique_ptr<VisualImage> cover; // made once the context is current
};

} // namespace

// Goes through three ways of having no cover: an actor that never got one, an asset without an
// image handed straight to the effect, and a cover withdrawn by a track change.
TEST_F(CoverArtEffectKaleidoscopeTest, WithoutACoverNothingIsDrawn) {
    makeActor();
    send(*actor, kCanvasReshapeEvt);
    drawActor(*actor);
    EXPECT_TRUE(regionIs(0, 0, kCanvasWidth, kCanvasHeight, kBlack, 0));

    VisualAsset empty;
    effect->reshape(empty);
    EXPECT_EQ(effect->getNumberOfTiles(), 0u);
    drawActor(*actor);
    effect->show(empty);
    EXPECT_TRUE(regionIs(0, 0, kCanvasWidth, kCanvasHeight, kBlack, 0));

    // A cover that goes with its track takes the tiles along.
    coverFadedIn();
    send(*actor, kAudioPlayTrackChangedEvt);
    EXPECT_EQ(effect->getNumberOfTiles(), 0u);
    effect->show(actor->getCoverAsset());
    drawActor(*actor);
    EXPECT_TRUE(regionIs(0, 0, kCanvasWidth, kCanvasHeight, kBlack, 0));
}

TEST_F(CoverArtEffectKaleidoscopeTest, TilesInAHexagonalGridCoverTheWideCanvasWithTheCut) {
    coverFadedIn();
    // A centre tile, a centred column of three, odd columns half a tile higher, mirrored to the left.
    std::vector<std::pair<double, double>> expected = {{0.0, 0.0}, {0.0, 2 * kRowStep}, {0.0, -2 * kRowStep}};
    // Three tiles in the middle and seven on either side make 17. The canvas reaches 1.333 units
    // to the side, so the columns at 1.5, whose tiles begin at 1.0, are still needed.
    for (double side : {1.0, -1.0}) {
        for (double y : {kRowStep, -kRowStep, 3 * kRowStep, -3 * kRowStep}) {
            expected.emplace_back(side * 0.75, y);
        }
        for (double y : {0.0, 2 * kRowStep, -2 * kRowStep}) {
            expected.emplace_back(side * 1.5, y);
        }
    }
    ASSERT_EQ(effect->getNumberOfTiles(), expected.size());
    VisualStageBox& centre = firstBox();
    EXPECT_NEAR(centre.getLeftCoord() + centre.getRightCoord(), 0.0, 1e-9) << "the centre tile first";
    for (VisualAsset* tile : tiles()) {
        VisualStageBox* box = tile->getStageBox();
        // The box is a full unit high although the tile fills only 0.866 of it.
        EXPECT_NEAR(box->getCoordWidth(), 1.0, 1e-9);
        EXPECT_NEAR(box->getCoordHeight(), 1.0, 1e-9);
        const double x = (box->getLeftCoord() + box->getRightCoord()) / 2.0;
        const double y = (box->getTopCoord() + box->getBottomCoord()) / 2.0;
        const auto found = std::find_if(expected.begin(), expected.end(), [x, y](const auto& offset) {
            return std::fabs(offset.first - x) < 1e-6 && std::fabs(offset.second - y) < 1e-6;
        });
        ASSERT_NE(found, expected.end()) << "tile at (" << x << ", " << y << ")";
        // Each offset can be matched once. A second tile in the same place finds nothing, and with
        // equal counts no offset is left without its tile.
        expected.erase(found);
    }

    drawActor(*actor);
    // Only the seven tiles whose centres are on the canvas: 1.5 units to the side would be column
    // 170 of 160, and 1.299 up would be row 138 of 120.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0.0, 0.0},
                                                                     {0.0, 2 * kRowStep},
                                                                     {0.0, -2 * kRowStep},
                                                                     {0.75, kRowStep},
                                                                     {0.75, -kRowStep},
                                                                     {-0.75, kRowStep},
                                                                     {-0.75, -kRowStep}}) {
        EXPECT_TRUE(tileCentreIsShownAt(x, y, 1.0))
            << "apex of the cut in the tile at (" << x << ", " << y << ")";
    }
    // Every pixel shows the cut: nothing black between the tiles (seams of single pixels aside) and
    // nothing of the cover outside the cut.
    int black = 0;
    int outsideTheCut = 0;
    for (uint32_t y = 0; y < kCanvasHeight; ++y) {
        for (uint32_t x = 0; x < kCanvasWidth; ++x) {
            const RGBA found = pixel(x, y);
            // Even the darkest colour of the cut has one channel at full strength, so a maximum
            // below 60 means a gap. Up to 96 of the 19200 pixels may be such seams.
            black += std::max({found[0], found[1], found[2]}) < 60 ? 1 : 0;
            outsideTheCut += found[2] > 40 ? 1 : 0;
        }
    }
    const int pixels = static_cast<int>(kCanvasWidth * kCanvasHeight);
    EXPECT_LE(black, pixels / 200);
    EXPECT_EQ(outsideTheCut, 0);
    // Both halves of the cut are seen, mirrored from triangle to triangle.
    EXPECT_TRUE(regionIs(95, 58, 97, 60, {255, 0, 0, 255}, kTolerance) ||
                regionIs(95, 58, 97, 60, {0, 255, 0, 255}, kTolerance));
}

TEST_F(CoverArtEffectKaleidoscopeTest, TheCutDriftsAtMostOncePer101MillisecondsByRandomStepsOfAtMost0_0002) {
    coverFadedIn();
    // Draws the numbers in the order the drift uses them, s before t in each step, then seeds
    // again so that the effect gets the same ones.
    VisualRandom::seed(42);
    double a[3];
    double b[3];
    for (int step = 0; step < 3; ++step) {
        a[step] = VisualRandom::nextUnit();
        b[step] = VisualRandom::nextUnit();
    }
    VisualRandom::seed(42);
    at(10000);
    // The interval now counts from 10000, whatever earlier draws did to the timer.
    VisualTiming::resetTimer("KaleidoscopeTextureMovement");
    const double s0 = firstBox().getMinRelS();
    const double t0 = firstBox().getMinRelT();
    ASSERT_DOUBLE_EQ(s0, 0.2);
    ASSERT_DOUBLE_EQ(t0, 0.0);

    const struct {
        int64_t ms;
        int steps; // drift steps taken by then
    } frames[] = {{10050, 0}, {10100, 0}, {10101, 1}, {10150, 1}, {10201, 1}, {10202, 2}, {10400, 3}};
    double expectedS = 0.0;
    double expectedT = 0.0;
    int taken = 0;
    for (const auto& f : frames) {
        at(f.ms);
        drawActor(*actor);
        for (; taken < f.steps; ++taken) {
            expectedS += a[taken] * kStep;
            expectedT += b[taken] * kStep; // the cut starts on t's lower edge: forward
        }
        // The size of the shift alone is compared, because the cut starts between the edges in s
        // and may go either way.
        EXPECT_NEAR(std::fabs(firstBox().getMinRelS() - s0), expectedS, 1e-12) << f.ms;
        EXPECT_NEAR(firstBox().getMinRelT() - t0, expectedT, 1e-12) << f.ms;
    }
    // Every tile's cut moved alike, and the texture coordinates followed (the cover fills its texture).
    for (VisualAsset* tile : tiles()) {
        VisualStageBox* box = tile->getStageBox();
        EXPECT_DOUBLE_EQ(box->getMinRelS(), firstBox().getMinRelS());
        EXPECT_DOUBLE_EQ(box->getMaxRelT(), firstBox().getMaxRelT());
        // With the cover filling its texture, relative and actual coordinates are the same
        // numbers.
        const Vertex* apex = box->getVertexChainAt(0)->at(0);
        EXPECT_DOUBLE_EQ(apex->s, apex->relS);
        EXPECT_DOUBLE_EQ(apex->t, apex->relT);
    }
}

// Pushes the cut against two edges at a time and follows five steps, each of which has to lead
// away from them by the size that the random numbers foretell.
TEST_F(CoverArtEffectKaleidoscopeTest, TheCutTurnsBackAtTheTexturesEdgesAndKeepsItsNewDirection) {
    coverFadedIn();
    const struct {
        const char* what;
        double ds; // puts the cut against edges of the texture
        double dt;
        double sSign; // of the steps that follow
        double tSign;
    } cases[] = {
        {"upper edges", 0.2, 0.2, -1.0, -1.0},
        {"lower edges", -0.2, 0.0, 1.0, 1.0},
    };
    int64_t now = 10000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        at(now);
        send(*actor, kCanvasReshapeEvt); // the cut back at its start
        VisualTiming::resetTimer("KaleidoscopeTextureMovement");
        shiftCut(c.ds, c.dt);
        VisualRandom::seed(7);
        std::vector<double> numbers;
        // Five steps use two numbers each; the even places go to s, the odd ones to t.
        for (int draw = 0; draw < 10; ++draw) {
            numbers.push_back(VisualRandom::nextUnit());
        }
        VisualRandom::seed(7);
        for (int step = 0; step < 5; ++step) {
            const double s = firstBox().getMinRelS();
            const double t = firstBox().getMinRelT();
            // Just enough for one step per draw, so each pair of numbers matches one comparison.
            now += 101;
            at(now);
            drawActor(*actor);
            EXPECT_NEAR(firstBox().getMinRelS() - s, c.sSign * numbers[2 * step] * kStep, 1e-12) << step;
            EXPECT_NEAR(firstBox().getMinRelT() - t, c.tSign * numbers[2 * step + 1] * kStep, 1e-12) << step;
            // The turn has to come before the cut leaves the texture, not after.
            EXPECT_LE(firstBox().getMaxRelS(), 1.0);
            EXPECT_LE(firstBox().getMaxRelT(), 1.0);
            EXPECT_GE(firstBox().getMinRelS(), 0.0);
            EXPECT_GE(firstBox().getMinRelT(), 0.0);
        }
    }
}

TEST_F(CoverArtEffectKaleidoscopeTest, AnAbsurdlyWideCanvasGetsNoMoreThanTheTileCap) {
    coverFadedIn();
    // The shorter side of 2 pixels is two units, so the canvas is 4096 units wide and would ask
    // for more than 5000 columns.
    resizeCanvas(4096, 2);
    send(*actor, kCanvasReshapeEvt);
    EXPECT_EQ(effect->getNumberOfTiles(), CoverArtEffectKaleidoscope::kMaxTiles);
    VisualStageBox& centre = firstBox();
    EXPECT_NEAR(centre.getLeftCoord() + centre.getRightCoord(), 0.0, 1e-9) << "the tiles next to the centre";
    drawActor(*actor);
}

TEST_F(CoverArtEffectKaleidoscopeTest, ALayoutWithManyTilesSharesTheCoversTexture) {
    coverFadedIn();
    resizeCanvas(480, 120);
    const uint64_t before = VisualGraphics::getWorkCounters().texturesCreated;
    send(*actor, kCanvasReshapeEvt);
    ASSERT_GT(effect->getNumberOfTiles(), 30u);
    // Tiles with textures of their own would add more than 30 here; one is allowed for the layout
    // as a whole.
    EXPECT_LE(VisualGraphics::getWorkCounters().texturesCreated, before + 1);
    drawActor(*actor);
    EXPECT_TRUE(tileCentreIsShownAt(0.0, 0.0, 1.0));
}

TEST_F(CoverArtEffectKaleidoscopeTest, FadesReachEveryTile) {
    // Built step by step rather than with coverFadedIn, because the start and the middle of the
    // fade are looked at too.
    makeActor();
    deliverCover(*actor, *cover);
    EXPECT_TRUE(everyTileIsAt(0.0));
    frameAt(2500);
    EXPECT_TRUE(everyTileIsAt(0.5));
    drawActor(*actor);
    EXPECT_TRUE(tileCentreIsShownAt(0.0, 0.0, 0.5));
    frameAt(5000);
    EXPECT_TRUE(everyTileIsAt(1.0));

    at(10000);
    send(*actor, kAudioPlayPausedEvt);
    frameAt(12000); // kFadeOutTimeOnPauseInMS
    EXPECT_TRUE(everyTileIsAt(0.15));
    drawActor(*actor);
    EXPECT_TRUE(tileCentreIsShownAt(0.0, 0.0, 0.15));

    // A new layout while paused stays as dim.
    resizeCanvas(200, 120);
    send(*actor, kCanvasReshapeEvt);
    EXPECT_TRUE(everyTileIsAt(0.15));
    drawActor(*actor);
    EXPECT_TRUE(tileCentreIsShownAt(0.0, 0.0, 0.15));

    at(13000);
    send(*actor, kAudioPlayResumedEvt);
    frameAt(15000); // kFadeInTimeOnResumeInMS
    EXPECT_TRUE(everyTileIsAt(1.0));
    drawActor(*actor);
    EXPECT_TRUE(tileCentreIsShownAt(0.0, 0.0, 1.0));
}

TEST_F(CoverArtEffectKaleidoscopeTest, ANewLayoutDuringTheFadeInGoesOnFromWhereTheCoverIs) {
    makeActor();
    deliverCover(*actor, *cover);
    frameAt(2500);
    ASSERT_TRUE(everyTileIsAt(0.5));
    resizeCanvas(200, 120);
    send(*actor, kCanvasReshapeEvt);
    EXPECT_TRUE(everyTileIsAt(0.5));
    frameAt(3750);
    // Halfway through the remaining 2500 ms from 0.5 to 1.0. A fade begun again with its full 5000
    // ms would be at 0.625 only.
    EXPECT_TRUE(everyTileIsAt(0.75, 1e-3));
    frameAt(5000);
    EXPECT_TRUE(everyTileIsAt(1.0));
}

TEST_F(CoverArtEffectKaleidoscopeTest, PauseAndResumeFadeTimesOfZeroOrLessFadeAtOnce) {
    int64_t now = 0;
    for (int32_t fadeTime : {0, -2000}) {
        SCOPED_TRACE(fadeTime);
        VisualPreferences::setValue(kFadeOutTimeOnPauseInMS, fadeTime);
        VisualPreferences::setValue(kFadeInTimeOnResumeInMS, fadeTime);
        // Stored before the actor is made, and each pass makes a new one, so it starts with these
        // times in place.
        VisualPreferences::storeValues();
        coverFadedIn(now);
        at(now + 6000);
        send(*actor, kAudioPlayPausedEvt);
        // A single millisecond later the fade must be at its end, for the negative time as well as
        // for zero.
        frameAt(now + 6001);
        EXPECT_TRUE(everyTileIsAt(0.15));
        send(*actor, kAudioPlayResumedEvt);
        frameAt(now + 6002);
        EXPECT_TRUE(everyTileIsAt(1.0));
        // Keeps the clock running forwards from one pass to the next, past the 6002 ms this one
        // used.
        now += 10000;
    }
}

TEST_F(CoverArtEffectKaleidoscopeTest, ATitleChangeLeavesTheTilesAndTheirCutAlone) {
    coverFadedIn();
    // Eleven draws 101 ms apart, so the cut has left its start and a reset would be noticed.
    for (int64_t ms = 5101; ms < 6200; ms += 101) {
        at(ms);
        drawActor(*actor);
    }
    const double drifted = firstBox().getMinRelT();
    ASSERT_GT(drifted, 0.0);
    // Equal identifiers before and after mean that the tiles were kept, not replaced by others in
    // the same places.
    std::vector<uint32_t> identities;
    for (VisualAsset* tile : tiles()) {
        identities.push_back(tile->getIdentifier().getId());
    }

    VisualSharedStore::setValue(kTrackInfoTextureHeight, 30);
    send(*actor, kTrackInfoTextureChangedMsg);
    std::vector<uint32_t> after;
    for (VisualAsset* tile : tiles()) {
        after.push_back(tile->getIdentifier().getId());
    }
    EXPECT_EQ(after, identities);
    EXPECT_DOUBLE_EQ(firstBox().getMinRelT(), drifted);

    // A layout proper makes new tiles with the cut at its start.
    send(*actor, kCanvasReshapeEvt);
    EXPECT_NE(effect->getTile(0)->getIdentifier().getId(), identities.front());
    EXPECT_DOUBLE_EQ(firstBox().getMinRelT(), 0.0);
}

TEST_F(CoverArtEffectKaleidoscopeTest, TheSameSeedRendersTheSameFrames) {
    coverFadedIn();
    int64_t now = 10000;
    // The clock goes on from call to call, so equal frames also show that the drift depends on
    // elapsed time and the seed, not on the time of day the test starts at.
    auto render = [&](uint32_t seed) {
        at(now);
        send(*actor, kCanvasReshapeEvt); // the cut back at its start
        VisualTiming::resetTimer("KaleidoscopeTextureMovement");
        // Seeded after the reshape, so the first number drawn from here belongs to the drift that
        // is being compared.
        VisualRandom::seed(seed);
        // 150 steps of at most 0.0002 shift the cut by no more than 0.03, under two of the cover's
        // 64 pixels, yet enough for different seeds to give different frames.
        for (int step = 0; step < 150; ++step) {
            now += 101;
            at(now);
            drawActor(*actor);
        }
        return frame.pixels;
    };
    const std::vector<uint8_t> first = render(3);
    EXPECT_EQ(render(3), first);
    EXPECT_NE(render(4), first) << "the seed decides the drift";
}
