// Cover effects at odd shapes of cover and canvas in host sessions on a headless canvas (see
// EffectSessionFixture.h): tiles that cover the canvas for any cover, a turning box that stays in the
// room the title leaves, effects in proportion on very wide canvases, histogram bars that leave the
// cover room on narrow ones.
#include "EffectSessionFixture.h"

#include "Tools/VisualThreadingManager.h"

#include <gtest/gtest.h>

#include <string>

using namespace Vavavo;
using namespace EffectSessions;

namespace {

struct CoverShape {
    uint32_t width;
    uint32_t height;
    uint32_t canvasWidth;
    uint32_t canvasHeight;
};

void PrintTo(const CoverShape& c, std::ostream* out) {
    *out << c.width << "x" << c.height << " on " << c.canvasWidth << "x" << c.canvasHeight;
}

std::string nameOf(const CoverShape& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "On" + std::to_string(c.canvasWidth) +
           "x" + std::to_string(c.canvasHeight);
}

class VisualKaleidoscopeShapeSessionTest : public EffectSessionFixture<::testing::TestWithParam<CoverShape>> {
};

} // namespace

// The kaleidoscope's tiles cover the whole stage above the title, whatever the cover's shape: not one
// dark pixel between them (a dark pixel: no channel above 30 of the cover's 200).
TEST_P(VisualKaleidoscopeShapeSessionTest, TheTilesCoverTheStageForAnyCoverShape) {
    const CoverShape& c = GetParam();
    startShow("Kaleidoscope", coverPng(kRed, kBlue, 8, c.width, c.height), c.canvasWidth, c.canvasHeight,
              "Shenandoah");
    const double darkShare = 1.0 - litShare(frame(), stage(), 30);
    RecordProperty("darkSharePerMille", static_cast<int>(darkShare * 1000.0 + 0.5));
    EXPECT_EQ(darkShare, 0.0) << "dark share of the stage";
}

INSTANTIATE_TEST_SUITE_P(Covers, VisualKaleidoscopeShapeSessionTest,
                         ::testing::Values(CoverShape{64, 64, 320, 180}, CoverShape{256, 64, 320, 180},
                                           CoverShape{64, 256, 320, 180}, CoverShape{256, 64, 180, 320},
                                           CoverShape{64, 256, 180, 320}),
                         [](const ::testing::TestParamInfo<CoverShape>& c) { return nameOf(c.param); });

namespace {

/// Red and green: the title is blue.
constexpr uint32_t kGreen = 0xFF28C828;

/// Whether the pixel shows one of the cover's two colours.
bool showsCover(const HostFrame& shown, uint32_t x, uint32_t y) {
    return showsHue(shown, x, y, kRed) || showsHue(shown, x, y, kGreen);
}

/// The rows between the highest and the lowest pixel of the cover's colours (0 without any).
uint32_t coverHeight(const HostFrame& shown) {
    uint32_t top = shown.height;
    uint32_t bottom = 0;
    for (uint32_t y = 0; y < shown.height; ++y) {
        for (uint32_t x = 0; x < shown.width; ++x) {
            if (showsCover(shown, x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
                break;
            }
        }
    }
    return bottom > top ? bottom - top : 0;
}

struct CanvasCase {
    uint32_t width;
    uint32_t height;
};

void PrintTo(const CanvasCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height;
}

class VisualCuboidTurnSessionTest : public EffectSessionFixture<::testing::TestWithParam<CanvasCase>> {};

class VisualWideCanvasSessionTest : public EffectSessionFixture<::testing::TestWithParam<const char*>> {
protected:
    /// The tallest the effect's cover is, over frames half a second apart through ten seconds.
    uint32_t tallestCover(const char* effect, uint32_t canvasWidth, uint32_t canvasHeight) {
        startShow(effect, coverPng(kRed, kGreen, 8, 64), canvasWidth, canvasHeight, "Shenandoah");
        uint32_t tallest = 0;
        for (int sample = 0; sample < 20; ++sample) {
            play(500);
            tallest = std::max(tallest, coverHeight(frame()));
        }
        restartSession();
        return tallest;
    }
};

} // namespace

// Through a whole turn (54 s, a frame every half second) the box keeps inside its stage: no pixel of
// the cover in the two outer rows and columns of the canvas, none in the rows of the title.
TEST_P(VisualCuboidTurnSessionTest, TheTurningBoxStaysInTheRoomTheTitleLeaves) {
    const CanvasCase& c = GetParam();
    startShow("Cuboid", coverPng(kRed, kGreen, 8, 64), c.width, c.height, "Shenandoah");
    int atTheEdge = 0;
    int inTheTitle = 0;
    int frames = 0;
    for (int64_t elapsed = 0; elapsed < 54000; elapsed += 500, ++frames) {
        play(500);
        const HostFrame shown = frame();
        bool edge = false;
        for (uint32_t y = 0; y < shown.height && !edge; ++y) {
            for (uint32_t x = 0; x < shown.width && !edge; ++x) {
                const bool outer = y < 2 || x < 2 || x + 2 >= shown.width;
                edge = outer && showsCover(shown, x, y);
            }
        }
        bool title = false;
        for (uint32_t y = shown.height - std::min(shown.height, titleBand()) + 1; y < shown.height && !title;
             ++y) {
            for (uint32_t x = 0; x < shown.width && !title; ++x) {
                title = showsCover(shown, x, y);
            }
        }
        atTheEdge += edge ? 1 : 0;
        inTheTitle += title ? 1 : 0;
    }
    RecordProperty("framesAtTheEdge", atTheEdge);
    RecordProperty("framesInTheTitle", inTheTitle);
    RecordProperty("frames", frames);
    EXPECT_EQ(atTheEdge, 0) << "of " << frames << " frames";
    EXPECT_EQ(inTheTitle, 0) << "of " << frames << " frames";
}

INSTANTIATE_TEST_SUITE_P(Canvases, VisualCuboidTurnSessionTest,
                         ::testing::Values(CanvasCase{320, 180}, CanvasCase{320, 240}, CanvasCase{180, 320}),
                         [](const ::testing::TestParamInfo<CanvasCase>& c) {
                             return std::to_string(c.param.width) + "x" + std::to_string(c.param.height);
                         });

// On a very wide canvas (6.4 : 1) the effects in perspective keep the size they have beside None on a
// 16 : 9 one.
TEST_P(VisualWideCanvasSessionTest, AnEffectInPerspectiveKeepsItsProportionOnAVeryWideCanvas) {
    const double ordinary =
        static_cast<double>(tallestCover(GetParam(), 320, 180)) / tallestCover("None", 320, 180);
    const double wide =
        static_cast<double>(tallestCover(GetParam(), 1280, 200)) / tallestCover("None", 1280, 200);
    RecordProperty("ordinaryPerMille", static_cast<int>(ordinary * 1000.0));
    RecordProperty("widePerMille", static_cast<int>(wide * 1000.0));
    EXPECT_NEAR(wide, ordinary, 0.1) << "its height beside None's: " << wide << " wide, " << ordinary
                                     << " 16:9";
}

INSTANTIATE_TEST_SUITE_P(Effects, VisualWideCanvasSessionTest, ::testing::Values("Flag", "Cuboid"),
                         [](const ::testing::TestParamInfo<const char*>& effect) {
                             return std::string(effect.param);
                         });

namespace {

class VisualPlasmaBarsSessionTest : public EffectSessionFixture<::testing::TestWithParam<CanvasCase>> {
protected:
    /// The columns from the left edge whose colour is the same from the top of the stage to its
    /// bottom: the histogram's bars, over the cover's checks.
    uint32_t barColumns(const HostFrame& shown) const {
        const Region region = stage();
        uint32_t x = 0;
        for (; x < shown.width; ++x) {
            const uint8_t* top = shown.pixel(x, 2);
            bool uniform = true;
            for (uint32_t y = 2; y + 2 < region.bottom && uniform; y += 3) {
                const uint8_t* p = shown.pixel(x, y);
                for (int c = 0; c < 3; ++c) {
                    uniform = uniform && std::abs(static_cast<int>(p[c]) - static_cast<int>(top[c])) <= 8;
                }
            }
            if (!uniform) {
                break;
            }
        }
        return x;
    }
};

} // namespace

// The histogram's bars keep 6 pixels per percent as long as they take at most 60 % of the canvas's
// width; on narrower canvases they are scaled to that share, and the cover is seen beside them.
TEST_P(VisualPlasmaBarsSessionTest, TheBarsLeaveTheCoverRoomOnANarrowCanvas) {
    const CanvasCase& c = GetParam();
    startShow("Plasma", coverPng(kRed, kGreen, 8, 64), c.width, c.height, "Shenandoah");
    VisualThreadingManager::waitForRunningThreads(5000);
    play(200);
    const uint32_t bars = barColumns(frame());
    RecordProperty("barColumns", static_cast<int>(bars));
    // Two entries of about 50 %: 600 pixels at 6 per percent, less a pixel for each cut-off part.
    const double expected = std::min(600.0, 0.6 * c.width);
    EXPECT_NEAR(bars, expected, 3.0) << "of " << c.width << " columns";
    EXPECT_LT(bars, c.width * 0.7) << "the cover is seen beside the bars";
}

INSTANTIATE_TEST_SUITE_P(Canvases, VisualPlasmaBarsSessionTest,
                         ::testing::Values(CanvasCase{320, 180}, CanvasCase{540, 304}, CanvasCase{1280, 720}),
                         [](const ::testing::TestParamInfo<CanvasCase>& c) {
                             return std::to_string(c.param.width) + "x" + std::to_string(c.param.height);
                         });
