// Each cover effect through a host session on a headless canvas (see EffectSessionFixture.h).
#include "EffectSessionFixture.h"

#include "Tools/VisualThreadingManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vavavo;
using namespace EffectSessions;

namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;

enum class Lit { kCentre, kEverywhere };

struct EffectCase {
    const char* name;
    Lit lit;                    // where the cover's colours are once it has faded in
    int64_t moveIntervalInMS;   // two frames this far apart differ while playing (0: it rests)
    bool standsStillWhenPaused; // once the pause has slowed it down
    bool fadesInOnSwitch;       // a switch to it fades the cover in from nothing (Vertigo and Plasma
                                // keep their own strength)
};

void PrintTo(const EffectCase& effect, std::ostream* out) {
    *out << effect.name;
}

class VisualEffectSessionTest : public EffectSessionFixture<::testing::TestWithParam<EffectCase>> {
protected:
    void expectCoverColours(const HostFrame& shown, Lit lit, uint32_t word, const char* when) {
        EXPECT_TRUE(showsHue(shown, kWidth / 2, kHeight / 2, word)) << when << ": the centre";
        if (lit == Lit::kEverywhere) {
            for (const auto& corner : {std::pair<uint32_t, uint32_t>{3, 3},
                                       {kWidth - 4, 3},
                                       {3, kHeight - 4},
                                       {kWidth - 4, kHeight - 4}}) {
                EXPECT_GT(brightness(shown, corner.first, corner.second), 30)
                    << when << ": corner " << corner.first << "," << corner.second << " is covered";
            }
        }
    }
};

} // namespace

TEST_P(VisualEffectSessionTest, AOneColourCoverFadesInWhereTheEffectPutsIt) {
    startShow(GetParam().name, coverPng(kRed, kRed));
    expectCoverColours(frame(), GetParam().lit, kRed, "after the fade-in");
}

TEST_P(VisualEffectSessionTest, ATwoColourCoverMovesWhileItPlaysAndRestsWhenPaused) {
    startShow(GetParam().name, coverPng(kRed, kBlue));
    const HostFrame first = frame();
    if (GetParam().moveIntervalInMS > 0) {
        play(GetParam().moveIntervalInMS);
        EXPECT_GT(differingPixels(first, frame()), 50u) << "it moves while playing";
    }
    run("stop\n");
    play(3000); // the pause's slow-down has run its course
    const HostFrame paused = frame();
    play(1000);
    if (GetParam().standsStillWhenPaused) {
        EXPECT_EQ(differingPixels(paused, frame(), 2), 0u) << "it stands still while paused";
    }
    run("play\n");
    play(3000); // back up to speed
    if (GetParam().moveIntervalInMS > 0) {
        const HostFrame resumed = frame();
        play(GetParam().moveIntervalInMS);
        EXPECT_GT(differingPixels(resumed, frame()), 50u) << "it moves again after the resume";
    }
}

TEST_P(VisualEffectSessionTest, ASwitchToTheEffectByNotificationFadesTheCoverIn) {
    startShow("None", coverPng(kRed, kRed));
    switchEffect(GetParam().name);
    play(100);
    const HostFrame justSwitched = frame();
    play(6000);
    const HostFrame fadedIn = frame();
    expectCoverColours(fadedIn, GetParam().lit, kRed, "after the switch");
    if (GetParam().fadesInOnSwitch) {
        EXPECT_LT(brightness(justSwitched, kWidth / 2, kHeight / 2), 40) << "the new effect starts dark";
    }
}

// A new track brings a new cover: nothing of the old one (its texture, its colours) is left on screen.
TEST_P(VisualEffectSessionTest, ATrackChangeShowsTheNextCoverOnly) {
    startShow(GetParam().name, coverPng(kRed, kRed));
    run("track total=300000\nchange\n");
    sendCover(coverPng(kBlue, kBlue));
    play(6000);
    // Workers (the plasma's histogram) are done: the frame shows what they brought too.
    VisualThreadingManager::waitForRunningThreads(5000);
    play(200);
    expectCoverColours(frame(), GetParam().lit, kBlue, "after the track change");
}

INSTANTIATE_TEST_SUITE_P(Effects, VisualEffectSessionTest,
                         ::testing::Values(EffectCase{"Flag", Lit::kCentre, 1000, true, true},
                                           EffectCase{"Cuboid", Lit::kCentre, 1000, true, true},
                                           EffectCase{"Kaleidoscope", Lit::kEverywhere, 30000, false, true},
                                           EffectCase{"Vertigo", Lit::kCentre, 1000, false, false},
                                           EffectCase{"Slide", Lit::kEverywhere, 1000, true, true},
                                           EffectCase{"Plasma", Lit::kCentre, 0, false, false}),
                         [](const ::testing::TestParamInfo<EffectCase>& effect) {
                             return std::string(effect.param.name);
                         });
