// The cover's fades at a track's edges in host sessions on a headless canvas (see
// EffectSessionFixture.h): every cover that comes is faded in from nothing, and one that comes after
// the end-of-track fade-out was due still fades out by the end of its track.
#include "EffectSessionFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Vavavo;
using namespace EffectSessions;

namespace {

constexpr const char* kEffectsWithFades[] = {"None", "Flag", "Cuboid", "Kaleidoscope", "Slide"};

class VisualCoverFadeSessionTest : public EffectSessionFixture<::testing::TestWithParam<const char*>> {
protected:
    /// The brightest pixel of the stage above the title.
    int brightestOnStage(const HostFrame& shown) const {
        const Region region = stage();
        int brightest = 0;
        for (uint32_t y = region.top; y < region.bottom; ++y) {
            for (uint32_t x = region.left; x < region.right; ++x) {
                brightest = std::max(brightest, brightness(shown, x, y));
            }
        }
        return brightest;
    }
};

struct LateCase {
    int64_t trackLengthInMS;
    int64_t coverAtInMS;
};

} // namespace

// A track shorter than the fade-out lead (5 s), or a cover that comes 2 s before the end: the cover is
// seen, and the last frame before the next track is near black.
TEST_P(VisualCoverFadeSessionTest, ACoverThatComesInsideTheFadeOutZoneFadesOutByTheEndOfTheTrack) {
    for (const LateCase& c : {LateCase{20000, 18000}, LateCase{3000, 0}}) {
        SCOPED_TRACE("track of " + std::to_string(c.trackLengthInMS) + " ms, cover at " +
                     std::to_string(c.coverAtInMS) + " ms");
        openShow(GetParam(), 320, 180);
        run("track name=\"Short Drop\" total=" + std::to_string(c.trackLengthInMS) + "\nplay\n");
        play(c.coverAtInMS);
        sendCover(coverPng(kRed, kRed));
        const int64_t left = c.trackLengthInMS - c.coverAtInMS;
        play(left / 2);
        EXPECT_GT(brightestOnStage(frame()), 60) << "the cover is seen";
        play(left - left / 2 - 50); // the last pulse before the end
        EXPECT_LT(brightestOnStage(frame()), 40) << "the last frame before the next track";
        run("track name=\"Next\" total=600000\nchange\n");
        play(100);
        restartSession();
    }
}

// A track change 2 s into the fade-in of a cover: the next cover fades in from nothing too.
TEST_P(VisualCoverFadeSessionTest, TheNextCoverFadesInFromNothingAlsoWhenTheLastFadeStillRan) {
    startShow(GetParam(), coverPng(kRed, kRed), 320, 180, "Shenandoah");
    run("track name=\"Haul Away Joe\" total=600000\nchange\n");
    sendCover(coverPng(kRed, kRed));
    play(2000);
    run("track name=\"Drunken Sailor\" total=600000\nchange\n");
    sendCover(coverPng(kBlue, kBlue));
    play(100);
    EXPECT_LT(brightestOnStage(frame()), 40) << "just after the cover came";
    play(6000);
    EXPECT_GT(brightestOnStage(frame()), 100) << "faded in";
}

INSTANTIATE_TEST_SUITE_P(Effects, VisualCoverFadeSessionTest, ::testing::ValuesIn(kEffectsWithFades),
                         [](const ::testing::TestParamInfo<const char*>& effect) {
                             return std::string(effect.param);
                         });
