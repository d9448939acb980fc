// The Slide in host sessions on a headless canvas (see EffectSessionFixture.h): covers much larger than
// the stage, and a pause across a change of the canvas's shape.
#include "EffectSessionFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Vavavo;
using namespace EffectSessions;

namespace {

constexpr int64_t kSampleIntervalInMS = 200;
/// Pixels of the stage that may differ between two samples of a still picture (none do; the margin
/// keeps an odd rounding of the filter from counting as a move).
constexpr size_t kStillPixels = 10;

struct LargeCoverCase {
    const char* title; // seeds the show's random choices on a headless canvas
    uint32_t coverSide;
};

void PrintTo(const LargeCoverCase& c, std::ostream* out) {
    *out << c.title << ", cover " << c.coverSide;
}

class VisualSlideLargeCoverSessionTest
    : public EffectSessionFixture<::testing::TestWithParam<LargeCoverCase>> {};

class VisualSlideSessionTest : public EffectSessionFixture<::testing::Test> {};

} // namespace

// No still stretch of the Slide, measured between samples 200 ms apart over a minute, is longer than
// its longest rest (8 s), also with a cover two or four times as large as the canvas.
TEST_P(VisualSlideLargeCoverSessionTest, TheCutOutNeverStandsStillLongerThanARest) {
    const LargeCoverCase& c = GetParam();
    startShow("Slide", coverPng(kRed, kBlue, c.coverSide / 16, c.coverSide), 160, 90, c.title);
    HostFrame previous = frame();
    int64_t stillFor = 0;
    int64_t longestStill = 0;
    for (int64_t elapsed = 0; elapsed < 60000; elapsed += kSampleIntervalInMS) {
        play(kSampleIntervalInMS);
        HostFrame current = frame();
        if (differingPixels(previous, current, stage(), 4) <= kStillPixels) {
            stillFor += kSampleIntervalInMS;
            longestStill = std::max(longestStill, stillFor);
        } else {
            stillFor = 0;
        }
        previous = std::move(current);
    }
    RecordProperty("longestStillInMS", static_cast<int>(longestStill));
    EXPECT_LE(longestStill, 8000) << "longest still stretch";
}

INSTANTIATE_TEST_SUITE_P(
    LargeCovers, VisualSlideLargeCoverSessionTest,
    ::testing::Values(LargeCoverCase{"Shenandoah", 320}, LargeCoverCase{"Drunken Sailor", 320},
                      LargeCoverCase{"Spanish Ladies", 320}, LargeCoverCase{"South Australia", 320},
                      LargeCoverCase{"Drunken Sailor", 640}, LargeCoverCase{"South Australia", 640}),
    [](const ::testing::TestParamInfo<LargeCoverCase>& c) {
        std::string name;
        for (const char* p = c.param.title; *p != '\0'; ++p) {
            if (*p != ' ') {
                name += *p;
            }
        }
        return name + std::to_string(c.param.coverSide);
    });

// A resize between landscape and portrait while paused: the frozen cut-out fills the new canvas at
// once, and the move that the resume starts from it fills it all the way.
TEST_F(VisualSlideSessionTest, APausedCutOutFillsTheCanvasAfterItTurnsBetweenLandscapeAndPortrait) {
    for (const auto& sizes :
         {std::pair<std::string, std::string>{"320x180", "180x320"}, {"180x320", "320x180"}}) {
        SCOPED_TRACE(sizes.first + " to " + sizes.second);
        const uint32_t w = static_cast<uint32_t>(std::stoul(sizes.first));
        const uint32_t h = static_cast<uint32_t>(std::stoul(sizes.first.substr(4)));
        startShow("Slide", coverPng(kRed, kBlue, 8, 64), w, h, "Shenandoah");
        play(2500); // in the middle of a move
        run("stop\n");
        play(3000);
        ASSERT_GT(litShare(frame(), stage(), 10), 0.99) << "paused before the resize";
        run("resize " + sizes.second + "\nframe-changed\n");
        width = h;
        height = w;
        play(1000);
        EXPECT_GT(litShare(frame(), stage(), 10), 0.99) << "paused after the resize";
        run("play\n");
        for (int second = 1; second <= 10; ++second) {
            play(1000);
            EXPECT_GT(litShare(frame(), stage(), 10), 0.99) << second << " s after the resume";
        }
        restartSession();
    }
}
