// Cover effects at odd shapes of cover and canvas in host sessions on a headless canvas (see
// EffectSessionFixture.h): tiles that cover the canvas for any cover, a turning box that stays in the
// room the title leaves, effects in proportion on very wide canvases, histogram bars that leave the
// cover room on narrow ones.
#include "EffectSessionFixture.h"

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
