// Each cover effect through a host session: the plug-in is linked into the test and dararizud-host's
// script runner speaks the protocol to it on a headless canvas, with the host's virtual clock. The
// cover is a picture the host sends ("Vart"); what the test sees is the frame the host sees.
#include "Tools/VisualThreadingManager.h"
#include "VisualIdentifier.h"
#include "VisualNotification.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"
#include "canvas/HostFrame.h"
#include "media/FrameWriter.h"
#include "scripts/ScriptParser.h"
#include "scripts/ScriptRunner.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Vavavo;
using DararizudHost::HostFrame;

extern "C" VisualStatus iTunesPluginMain(VisualCode message, PluginInitRecord* record, void* refCon);

namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr uint32_t kRed = 0xFFC82828;
constexpr uint32_t kBlue = 0xFF283CC8;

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

/// A side x side cover in two colours: checks of block pixels, first at the top left, so that a cut-out
/// of any part of it shows both.
std::vector<uint8_t> coverPng(uint32_t first, uint32_t second, uint32_t block = 8, uint32_t side = 64) {
    HostFrame frame;
    frame.width = side;
    frame.height = side;
    frame.pixels.resize(static_cast<size_t>(side) * side * 4);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t word = (x / block + y / block) % 2 == 0 ? first : second;
            uint8_t* pixel = &frame.pixels[(static_cast<size_t>(y) * side + x) * 4];
            pixel[0] = static_cast<uint8_t>(word >> 16);
            pixel[1] = static_cast<uint8_t>(word >> 8);
            pixel[2] = static_cast<uint8_t>(word);
            pixel[3] = 255;
        }
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(DararizudHost::FrameWriter::encodePng(frame, bytes, error)) << error;
    return bytes;
}

/// Whether the pixel shows the colour's hue: its strongest channel is the colour's, clearly lit.
bool showsHue(const HostFrame& frame, uint32_t x, uint32_t y, uint32_t word) {
    const uint8_t* pixel = frame.pixel(x, y);
    const int channels[3] = {static_cast<int>((word >> 16) & 0xFF), static_cast<int>((word >> 8) & 0xFF),
                             static_cast<int>(word & 0xFF)};
    int strongest = 0;
    for (int i = 1; i < 3; ++i) {
        if (channels[i] > channels[strongest]) {
            strongest = i;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (i != strongest && pixel[i] * 3 / 2 >= pixel[strongest]) {
            return false;
        }
    }
    return pixel[strongest] >= 40;
}

int brightness(const HostFrame& frame, uint32_t x, uint32_t y) {
    const uint8_t* pixel = frame.pixel(x, y);
    return std::max({pixel[0], pixel[1], pixel[2]});
}

/// How many pixels of two frames differ by more than tolerance in a channel.
size_t differingPixels(const HostFrame& a, const HostFrame& b, int tolerance = 8) {
    size_t count = 0;
    for (size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(static_cast<int>(a.pixels[i + c]) - static_cast<int>(b.pixels[i + c])) > tolerance) {
                ++count;
                break;
            }
        }
    }
    return count;
}

class VisualEffectSessionTest : public ::testing::TestWithParam<EffectCase> {
protected:
    void SetUp() override {
        folder = uniqueTestFolder("dararizud-effect-session-");
        std::filesystem::remove_all(folder);
        VisualPreferencesStorage::setFolderOverride(folder.string());
        DararizudHost::ScriptRunner::Settings settings;
        settings.entryPoint = &iTunesPluginMain;
        settings.output = nullptr;
        settings.settledWork = true;
        runner = std::make_unique<DararizudHost::ScriptRunner>(settings);
    }

    void TearDown() override {
        runner->finish();
        runner.reset();
        VisualPreferencesStorage::setFolderOverride("");
        std::filesystem::remove_all(folder);
    }

    void run(const std::string& text) {
        std::vector<DararizudHost::ScriptCommand> commands;
        DararizudHost::ScriptError error;
        ASSERT_TRUE(DararizudHost::ScriptParser::parse(text, commands, error)) << error.message;
        for (const DararizudHost::ScriptCommand& command : commands) {
            std::string reason;
            ASSERT_TRUE(runner->runCommand(command, reason)) << reason;
        }
    }

    /// Pulses for that much of the host's time.
    void play(int64_t milliseconds) {
        run("pulse " + std::to_string(std::max<int64_t>(1, milliseconds * runner->pulseRateHz() / 1000)));
    }

    void sendCover(const std::vector<uint8_t>& png) {
        std::string error;
        ASSERT_TRUE(runner->sendCoverArt(png, 0, "", error)) << error;
    }

    /// The effect of the preferences, a track of ten minutes playing and the cover faded in.
    void startShow(const char* effect, const std::vector<uint8_t>& cover) {
        run("canvas headless " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "\ninit\n");
        VisualPreferences::setValue(kCoverArtEffectPref, effect);
        VisualPreferences::storeValues();
        run("activate\ntrack total=600000\nplay\n");
        sendCover(cover);
        play(6000);
    }

    HostFrame frame() {
        HostFrame captured;
        std::string error;
        EXPECT_TRUE(runner->canvas()->captureFrame(captured, error)) << error;
        return captured;
    }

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

    static void switchEffect(const char* name) {
        VisualNotification notification;
        notification.setKey(kCoverArtEffectMsg);
        notification.setData(name, static_cast<uint32_t>(std::string(name).size() + 1));
        notification.post();
    }

    std::filesystem::path folder;
    std::unique_ptr<DararizudHost::ScriptRunner> runner;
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
