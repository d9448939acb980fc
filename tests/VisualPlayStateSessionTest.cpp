// How the show looks to a listener after pauses, seeks, layout changes and track changes: each
// scenario runs as a host session (the plug-in linked in, dararizud-host's script runner speaking the
// protocol) on a headless canvas with the host's virtual clock and in a window in real time, and ends
// with the strengths of cover, title and lyrics read from the actors on the stage. The fade times are
// shortened so that the window sessions stay short.
#include "Actions/TrackLyrics.h"
#include "Actions/VisualTextAutoScrollView.h"
#include "Actors/CoverArtActor.h"
#include "Actors/TrackLyricsActor.h"
#include "Actors/TrackTitleActor.h"
#include "Tools/VisualString.h"
#include "VisualIdentifier.h"
#include "VisualMainAction.h"
#include "VisualNotification.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"
#include "VisualSharedStore.h"
#include "VisualStageControl.h"
#include "canvas/HostFrame.h"
#include "media/FrameWriter.h"
#include "scripts/ScriptParser.h"
#include "scripts/ScriptRunner.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace Vavavo;
using DararizudHost::HostFrame;

extern "C" VisualStatus iTunesPluginMain(VisualCode message, PluginInitRecord* record, void* refCon);

namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr uint32_t kCoverRed = 0xFFC82828;
// Every fade of the show but the one before the end of a track (which keeps its five seconds).
constexpr int32_t kFadeInMS = 400;
constexpr int32_t kPauseFadeMS = 400; // also half a period of the paused title's pulsing
constexpr int32_t kShowFadeMS = 200;
// Long enough for every fade above to have ended.
constexpr int64_t kSettleMS = 1500;
// Opacities are read from the actors; a window's real time moves on by a frame or two while they are.
constexpr double kOpacityTolerance = 0.04;
// The cover's share of the show with lyrics on screen, paused, and alone.
constexpr double kBesideLyrics = 0.25;
constexpr double kPaused = 0.15;
constexpr double kFullStrength = 1.0;

enum class CanvasKind { kHeadless, kWindow };

/// How the title looks over a second: at full strength, pulsing between dark and full, or gone.
enum class TitleLook { kFull, kPulsing, kGone };

const char* nameOf(TitleLook look) {
    return look == TitleLook::kFull ? "full" : look == TitleLook::kPulsing ? "pulsing" : "gone";
}

/// A red cover for the host to send.
std::vector<uint8_t> coverPng() {
    HostFrame frame;
    frame.width = 64;
    frame.height = 64;
    frame.pixels.resize(64 * 64 * 4);
    for (size_t i = 0; i < frame.pixels.size(); i += 4) {
        frame.pixels[i] = static_cast<uint8_t>(kCoverRed >> 16);
        frame.pixels[i + 1] = static_cast<uint8_t>(kCoverRed >> 8);
        frame.pixels[i + 2] = static_cast<uint8_t>(kCoverRed);
        frame.pixels[i + 3] = 255;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(DararizudHost::FrameWriter::encodePng(frame, bytes, error)) << error;
    return bytes;
}

/// One show in a host session, with its own preferences folder.
class Show {
public:
    explicit Show(CanvasKind canvasKind) : kind(canvasKind) {
        folder = uniqueTestFolder("dararizud-play-state-session-");
        std::filesystem::remove_all(folder);
        VisualPreferencesStorage::setFolderOverride(folder.string());
        DararizudHost::ScriptRunner::Settings settings;
        settings.entryPoint = &iTunesPluginMain;
        settings.output = nullptr;
        settings.diagnostics = nullptr;
        settings.settledWork = true;
        runner = std::make_unique<DararizudHost::ScriptRunner>(settings);
    }

    ~Show() {
        if (runner->isFullScreen()) {
            std::string ignored;
            runner->leaveFullScreen(ignored);
        }
        runner->finish();
        runner.reset();
        VisualPreferencesStorage::setFolderOverride("");
        std::filesystem::remove_all(folder);
    }

    Show(const Show&) = delete;
    Show& operator=(const Show&) = delete;

    /// False with the reason when this machine has no window to show in.
    bool openCanvas(std::string& reason) {
        const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
        return runLine(
            std::string(kind == CanvasKind::kWindow ? "canvas window " : "canvas headless ") + size, reason);
    }

    void run(const std::string& text) {
        std::vector<DararizudHost::ScriptCommand> commands;
        DararizudHost::ScriptError error;
        ASSERT_TRUE(DararizudHost::ScriptParser::parse(text, commands, error)) << error.message;
        for (const DararizudHost::ScriptCommand& command : commands) {
            std::string reason;
            ASSERT_TRUE(runner->runCommand(command, reason)) << text << ": " << reason;
        }
    }

    /// Pulses for that much of the host's time (real time in a window).
    void play(int64_t milliseconds) {
        run("pulse " + std::to_string(std::max<int64_t>(1, milliseconds * runner->pulseRateHz() / 1000)));
    }

    void sendCover() {
        std::string error;
        ASSERT_TRUE(runner->sendCoverArt(coverPng(), 0, "", error)) << error;
    }

    /// The lyrics the host's player has for the playing track, as its reader delivers them. The
    /// plug-in's own reader finds none in a test, so it has to be done first.
    void deliverLyrics(const char* text) {
        for (int i = 0; i < 200 && VisualMainAction::lyricsReaderIsBusy(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // a worker, not an animation
        }
        ASSERT_FALSE(VisualMainAction::lyricsReaderIsBusy());
        VisualSharedStore::setLyricsOfCurrentTrack(VisualString(text));
        VisualNotification::postKey(kLyricsAreAvailableInMetadataMsg);
    }

    /// The first track playing with its cover and lyrics, every fade-in over.
    void start() {
        run("init\n");
        VisualPreferences::setValue(kCoverArtEffectPref, "None");
        VisualPreferences::setValue(kFadeInTimeOnPlayInMS, kFadeInMS);
        VisualPreferences::setValue(kFadeInTimeOnResumeInMS, kFadeInMS);
        VisualPreferences::setValue(kFadeOutTimeOnPauseInMS, kPauseFadeMS);
        VisualPreferences::setValue(kFadeInOutTimeOnShowInMS, kShowFadeMS);
        VisualPreferences::storeValues();
        run("activate\ntrack name=\"Shenandoah\" artist=\"Traditional\" total=600000\nplay\n");
        sendCover();
        play(300);
        deliverLyrics("Away");
        play(kSettleMS);
    }

    static double cover() {
        auto* actor = dynamic_cast<CoverArtActor*>(VisualStageControl::getActorByName("COVERART"));
        return actor != nullptr && actor->getCoverArtIsAvailable() && actor->getState() != kVisActOff
                   ? actor->getCoverAsset().getOpacityValue()
                   : 0.0;
    }

    static double title() {
        auto* actor = dynamic_cast<TrackTitleActor*>(VisualStageControl::getActorByName("TRACKTITLE"));
        return actor != nullptr && actor->hasTexture() ? actor->getOpacityValue() : 0.0;
    }

    static double lyrics() {
        auto* actor = dynamic_cast<TrackLyricsActor*>(VisualStageControl::getActorByName("TRACKLYRICS"));
        if (actor == nullptr || !actor->hasLyrics() || actor->getTrackLyrics().getView() == nullptr) {
            return 0.0;
        }
        return actor->getTrackLyrics().getView()->getStyle().fontColor.effectiveA;
    }

    static int32_t publishedLyricsHeight() {
        bool found = false;
        return VisualSharedStore::getValue(kLyricsTextureHeight, found);
    }

    /// The mean red of a square of the frame around x, y.
    double redAround(uint32_t x, uint32_t y) {
        HostFrame frame;
        std::string error;
        EXPECT_TRUE(runner->canvas()->captureFrame(frame, error)) << error;
        double sum = 0;
        int count = 0;
        for (uint32_t row = y - 3; row <= y + 3; ++row) {
            for (uint32_t column = x - 3; column <= x + 3; ++column) {
                sum += frame.pixel(column, row)[0];
                ++count;
            }
        }
        return sum / count;
    }

    CanvasKind kind;
    std::filesystem::path folder;
    std::unique_ptr<DararizudHost::ScriptRunner> runner;

private:
    bool runLine(const std::string& line, std::string& reason) {
        std::vector<DararizudHost::ScriptCommand> commands;
        DararizudHost::ScriptError error;
        if (!DararizudHost::ScriptParser::parse(line + "\n", commands, error)) {
            reason = error.message;
            return false;
        }
        return runner->runCommand(commands[0], reason);
    }
};

// The scenarios. Each starts from start() and leaves the show to settle before it is looked at.

void seekFromTheLastSecondsBack(Show& show) {
    show.run("position 597000\n");
    show.play(1500); // half way through the end-of-track fade-out
    show.run("position 567000\n");
}

void resizeWhilePaused(Show& show) {
    show.run("stop\n");
    show.play(kSettleMS);
    show.run("resize 400x225\nframe-changed\n");
}

// As the host does it: hidden, switched, shown again, the cover sent when asked for.
void switchToFullScreenWhilePaused(Show& show) {
    show.run("stop\n");
    show.play(kSettleMS);
    show.run("deactivate\nfullscreen\nactivate\n");
    show.sendCover();
    show.play(300);
    show.deliverLyrics("Away");
}

void nextTrackAfterAFadedOutOnePausedSeek(Show& show) {
    show.run("position 597000\n");
    show.play(3500); // faded out to the end
    show.run("track name=\"Skye Boat Song\" artist=\"Traditional\" total=600000\nchange\n");
    show.sendCover();
    show.run("draw\n"); // the pass that hears of the new track
    EXPECT_EQ(Show::publishedLyricsHeight(), 0) << "the old track's lyrics take no room any more";
    show.play(kSettleMS);
    show.run("stop\n");
    show.play(kSettleMS);
    show.run("position " + std::to_string(show.runner->playPosition() + 10000) + "\n");
}

void pauseInTheFadeOutZoneAndSeekBack(Show& show) {
    show.run("position 596000\n");
    show.play(800); // fading out, more than two seconds left: stop pauses
    show.run("stop\n");
    show.play(kSettleMS);
    show.run("position 566000\n");
}

struct Scenario {
    const char* name;
    void (*drive)(Show&);
    double cover;
    TitleLook title;
    double lyrics;
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

const Scenario kScenarios[] = {
    {"SeekFromTheLastThreeSecondsBackThirty", &seekFromTheLastSecondsBack, kBesideLyrics, TitleLook::kFull,
     kFullStrength},
    {"ResizeWhilePaused", &resizeWhilePaused, kPaused, TitleLook::kPulsing, kPaused},
    {"FullScreenSwitchWhilePaused", &switchToFullScreenWhilePaused, kPaused, TitleLook::kPulsing, kPaused},
    // The next track has no lyrics.
    {"NextTrackAfterAFadedOutOnePausedSeekTen", &nextTrackAfterAFadedOutOnePausedSeek, kPaused,
     TitleLook::kPulsing, 0.0},
    {"PauseInTheFadeOutZoneAndSeekBack", &pauseInTheFadeOutZoneAndSeekBack, kPaused, TitleLook::kPulsing,
     kPaused},
};

class VisualPlayStateSessionTest : public ::testing::TestWithParam<std::tuple<Scenario, CanvasKind>> {};

TEST_P(VisualPlayStateSessionTest, CoverTitleAndLyricsShowWhatPlays) {
    const Scenario& scenario = std::get<0>(GetParam());
    Show show(std::get<1>(GetParam()));
    std::string reason;
    if (!show.openCanvas(reason)) {
        if (show.kind == CanvasKind::kWindow) {
            GTEST_SKIP() << "no window here: " << reason;
        }
        FAIL() << reason;
    }
    show.start();
    ASSERT_NEAR(Show::cover(), kBesideLyrics, kOpacityTolerance) << "the show has started";
    ASSERT_NEAR(Show::title(), kFullStrength, kOpacityTolerance);
    ASSERT_NEAR(Show::lyrics(), kFullStrength, kOpacityTolerance);

    scenario.drive(show);
    show.play(kSettleMS);
    EXPECT_NEAR(Show::cover(), scenario.cover, kOpacityTolerance) << "the cover";
    EXPECT_NEAR(Show::lyrics(), scenario.lyrics, kOpacityTolerance) << "the lyrics";
    if (show.kind == CanvasKind::kHeadless) {
        // The cover's middle, clear of the lyrics above and the title below, on a black stage: the
        // cover's red times its strength, within rounding and the lyrics' faint glow.
        EXPECT_NEAR(show.redAround(show.runner->canvas()->width() / 2, 50),
                    (kCoverRed >> 16 & 0xFF) * scenario.cover, 8.0)
            << "the cover on screen";
    }

    // A second of the title: two half periods of pulsing, were it pulsing.
    double darkest = 1.0;
    double brightest = 0.0;
    const int64_t start = show.runner->now();
    while (show.runner->now() - start < 1000) {
        show.play(1);
        darkest = std::min(darkest, Show::title());
        brightest = std::max(brightest, Show::title());
    }
    switch (scenario.title) {
    case TitleLook::kFull:
        EXPECT_GT(darkest, 1.0 - kOpacityTolerance) << "the title stays " << nameOf(scenario.title);
        break;
    case TitleLook::kPulsing:
        EXPECT_LT(darkest, 0.3) << "the title is " << nameOf(scenario.title);
        EXPECT_GT(brightest, 0.7) << "the title is " << nameOf(scenario.title);
        break;
    case TitleLook::kGone:
        EXPECT_LT(brightest, kOpacityTolerance) << "the title is " << nameOf(scenario.title);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, VisualPlayStateSessionTest,
                         ::testing::Combine(::testing::ValuesIn(kScenarios),
                                            ::testing::Values(CanvasKind::kHeadless, CanvasKind::kWindow)),
                         [](const ::testing::TestParamInfo<std::tuple<Scenario, CanvasKind>>& param) {
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) == CanvasKind::kHeadless ? "_Headless"
                                                                                       : "_Window");
                         });

} // namespace
