// Live switches of the cover effect in host sessions on a headless canvas, through the notification the
// settings post: what one effect made of the cover is not left to the next, and a show paused when
// the effect changes stays still (see EffectSessionFixture.h).
#include "EffectSessionFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Vavavo;
using namespace EffectSessions;

namespace {

constexpr const char* kTitle = "Shenandoah";

struct SwitchCase {
    const char* to;
    uint32_t width;
    uint32_t height;
    bool duringTheEndShrink; // switched while the Cuboid shrinks away before the end of the track
};

void PrintTo(const SwitchCase& c, std::ostream* out) {
    *out << c.to << " " << c.width << "x" << c.height << (c.duringTheEndShrink ? " shrinking" : "");
}

class VisualEffectSwitchSessionTest : public EffectSessionFixture<::testing::TestWithParam<SwitchCase>> {};

} // namespace

// A switch from the Cuboid (steady, or in its end-of-track shrink followed by a seek back out of it)
// shows the new effect as large as a fresh one, and so does the next track. (Vertigo draws copies of its
// own, which the box never touched.)
TEST_P(VisualEffectSwitchSessionTest, ASwitchFromTheCuboidLeavesTheNewEffectItsWholeRegion) {
    const SwitchCase& c = GetParam();
    startShow(c.to, coverPng(kRed, kRed), c.width, c.height, kTitle);
    play(500); // as long after the effect's start as the switched one below
    const double fresh = litShare(frame(), stage());
    ASSERT_GT(fresh, 0.1) << "a fresh effect lights its region";
    restartSession();

    startShow("Cuboid", coverPng(kRed, kRed), c.width, c.height, kTitle);
    if (c.duringTheEndShrink) {
        run("position 596000\n"); // 4 s before the end: the box fades and shrinks
        play(1500);
    }
    switchEffect(c.to);
    play(500);
    if (c.duringTheEndShrink) {
        run("position 300000\n"); // back out of the fade-out zone
    }
    play(6000);
    const double switched = litShare(frame(), stage());
    EXPECT_GT(switched, fresh * 0.9) << "switched: " << switched << ", fresh: " << fresh;

    run("track name=\"Haul Away Joe\" total=600000\nchange\n");
    sendCover(coverPng(kRed, kRed));
    play(6000);
    const double nextTrack = litShare(frame(), stage());
    EXPECT_GT(nextTrack, fresh * 0.9) << "next track: " << nextTrack << ", fresh: " << fresh;
}

INSTANTIATE_TEST_SUITE_P(
    Switches, VisualEffectSwitchSessionTest,
    ::testing::Values(SwitchCase{"Slide", 320, 240, false}, SwitchCase{"Slide", 240, 240, false},
                      SwitchCase{"None", 320, 180, false}, SwitchCase{"Flag", 320, 180, false},
                      SwitchCase{"Kaleidoscope", 320, 180, false}, SwitchCase{"Plasma", 320, 180, false},
                      SwitchCase{"None", 320, 180, true}, SwitchCase{"Flag", 320, 180, true},
                      SwitchCase{"Kaleidoscope", 320, 180, true}, SwitchCase{"Slide", 320, 180, true},
                      SwitchCase{"Plasma", 320, 180, true}),
    [](const ::testing::TestParamInfo<SwitchCase>& c) {
        return std::string(c.param.to) + std::to_string(c.param.width) + "x" +
               std::to_string(c.param.height) + (c.param.duringTheEndShrink ? "Shrinking" : "Steady");
    });

namespace {

struct PausedCase {
    const char* effect;
    bool chosenDuringThePause; // else the effect was chosen before, and the cover comes during the pause
};

void PrintTo(const PausedCase& c, std::ostream* out) {
    *out << c.effect << (c.chosenDuringThePause ? " chosen while paused" : " cover while paused");
}

class VisualEffectPausedSessionTest : public EffectSessionFixture<::testing::TestWithParam<PausedCase>> {};

} // namespace

// A paused show looks paused, whatever comes during the pause: an effect chosen then, or a cover that
// arrives then, stands still until playback resumes, and moves again after it.
TEST_P(VisualEffectPausedSessionTest, WhatComesDuringAPauseStandsStillUntilTheResume) {
    const PausedCase& c = GetParam();
    if (c.chosenDuringThePause) {
        startShow("None", coverPng(kRed, kBlue), 320, 180, kTitle);
        run("stop\n");
        play(3000);
        switchEffect(c.effect);
    } else {
        openShow(c.effect, 320, 180);
        run(std::string("track name=\"") + kTitle + "\" total=600000\nplay\n");
        play(1000);
        run("stop\n");
        play(1000);
        sendCover(coverPng(kRed, kBlue));
    }
    play(6000); // faded in to the paused strength
    const HostFrame paused = frame();
    ASSERT_GT(litShare(paused, stage(), 10), 0.05) << "the cover is shown, dimmed";
    play(1000);
    EXPECT_EQ(differingPixels(paused, frame(), stage(), 2), 0u) << "two frames a second apart are the same";

    run("play\n");
    play(3000);
    const HostFrame resumed = frame();
    play(1000);
    EXPECT_GT(differingPixels(resumed, frame(), stage(), 8), 50u) << "it moves again after the resume";
}

INSTANTIATE_TEST_SUITE_P(Paused, VisualEffectPausedSessionTest,
                         ::testing::Values(PausedCase{"Flag", true}, PausedCase{"Cuboid", true},
                                           PausedCase{"Slide", true}, PausedCase{"Flag", false},
                                           PausedCase{"Cuboid", false}, PausedCase{"Slide", false}),
                         [](const ::testing::TestParamInfo<PausedCase>& c) {
                             return std::string(c.param.effect) +
                                    (c.param.chosenDuringThePause ? "ChosenWhilePaused" : "CoverWhilePaused");
                         });
