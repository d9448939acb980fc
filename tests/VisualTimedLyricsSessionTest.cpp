// Lyrics with time tags in a host session (the plug-in linked in, dararizud-host's script runner
// speaking the protocol, its virtual play clock moving the position) on a headless 320 x 180 canvas with
// the track title shown: the line the host's position is in stands lit at the reading height while the
// track plays, is sought back and forth and pauses. Frames come from the host's own capture, top row
// first; the background is black (no cover), the text white.
#include "Actions/TrackLyrics.h"
#include "Actions/VisualTimedLyricsView.h"
#include "Actors/TrackLyricsActor.h"
#include "Tools/VisualString.h"
#include "VisualMainAction.h"
#include "VisualNotification.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"
#include "VisualSharedStore.h"
#include "VisualStageControl.h"
#include "canvas/HostCanvas.h"
#include "canvas/HostFrame.h"
#include "scripts/ScriptParser.h"
#include "scripts/ScriptRunner.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace Vavavo;

extern "C" VisualStatus iTunesPluginMain(VisualCode message, PluginInitRecord* record, void* refCon);

namespace {

constexpr uint32_t kFirstLineMS = 2000;
constexpr uint32_t kLineMS = 4000;
constexpr int kLines = 40;
// White glyphs read 255 at their core, dimmed ones 40 % of that; blending rounds by a few steps.
constexpr int kBrightnessTolerance = 6;

std::string lrcText() {
    std::string text = "[ti:Forty Lines]\n";
    for (int line = 0; line < kLines; ++line) {
        const uint32_t ms = kFirstLineMS + static_cast<uint32_t>(line) * kLineMS;
        char tag[16];
        std::snprintf(tag, sizeof(tag), "[%02u:%02u.%02u]", ms / 60000, ms / 1000 % 60, ms % 1000 / 10);
        text += tag + std::string("Line ") + std::to_string(line) + " of the song\n";
    }
    return text;
}

class VisualTimedLyricsSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = uniqueTestFolder("dararizud-timed-lyrics-session-");
        std::filesystem::remove_all(folder);
        VisualPreferencesStorage::setFolderOverride(folder.string());
        DararizudHost::ScriptRunner::Settings settings;
        settings.entryPoint = &iTunesPluginMain;
        settings.output = nullptr;
        settings.diagnostics = nullptr;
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
            ASSERT_TRUE(runner->runCommand(command, reason)) << text << ": " << reason;
        }
    }

    /// Pulses for that much of the host's virtual time.
    void play(int64_t milliseconds) {
        run("pulse " + std::to_string(std::max<int64_t>(1, milliseconds * runner->pulseRateHz() / 1000)));
    }

    /// The lyrics as the plug-in's reader hands them over (its own reader finds none in a test).
    void deliverLyrics(const std::string& text) {
        for (int i = 0; i < 200 && VisualMainAction::lyricsReaderIsBusy(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // a worker, not an animation
        }
        ASSERT_FALSE(VisualMainAction::lyricsReaderIsBusy());
        VisualSharedStore::setLyricsOfCurrentTrack(VisualString(text.c_str()));
        VisualNotification::postKey(kLyricsAreAvailableInMetadataMsg);
    }

    static const VisualTimedLyricsView* view() {
        auto* actor = dynamic_cast<TrackLyricsActor*>(VisualStageControl::getActorByName("TRACKLYRICS"));
        return actor != nullptr ? actor->getTrackLyrics().getTimedView() : nullptr;
    }

    /// The display line the host's position lies in.
    int32_t lineOfPosition() const {
        const int64_t position = runner->playPosition();
        return position < kFirstLineMS ? -1 : static_cast<int32_t>((position - kFirstLineMS) / kLineMS);
    }

    /// The brightest green of the rows of a drawn line in the host's frame (the box hangs from the top).
    int brightestOf(const VisualTimedLyricsView::DrawnLine& line) const {
        DararizudHost::HostFrame frame;
        std::string error;
        EXPECT_TRUE(runner->canvas()->captureFrame(frame, error)) << error;
        const auto top = static_cast<uint32_t>(std::max(0.0, line.top + 1.0));
        const auto bottom = static_cast<uint32_t>(std::max(0.0, line.top + line.height - 1.0));
        int brightest = 0;
        for (uint32_t y = top; y < bottom && y < frame.height; ++y) {
            for (uint32_t x = 0; x < frame.width; ++x) {
                brightest = std::max<int>(brightest, frame.pixel(x, y)[1]);
            }
        }
        return brightest;
    }

    /// The line of the host's position is at the reading height, lit, its neighbours dimmed (in strength
    /// and on screen); strength is what the fades leave of the colour (1, or 0.15 while paused).
    ::testing::AssertionResult showsTheLineOfThePosition(double strength) const {
        const VisualTimedLyricsView* timed = view();
        if (timed == nullptr) {
            return ::testing::AssertionFailure() << "no timed lyrics";
        }
        const int32_t expected = lineOfPosition();
        const int64_t intoLine =
            static_cast<int64_t>(runner->playPosition()) - kFirstLineMS - expected * kLineMS;
        if (expected >= 0 && intoLine < VisualTimedLyricsView::kGlideInMS) {
            return ::testing::AssertionFailure() << "position " << runner->playPosition() << " is in a glide";
        }
        if (timed->getCurrentLine() != expected) {
            return ::testing::AssertionFailure() << "line " << timed->getCurrentLine() << " at position "
                                                 << runner->playPosition() << ", not " << expected;
        }
        for (const VisualTimedLyricsView::DrawnLine& line : timed->getDrawnLines()) {
            const bool sung = static_cast<int32_t>(line.index) == expected;
            const double centre = line.top + line.height / 2.0;
            if (sung && std::abs(centre - timed->getReadingHeight()) > 1.0) {
                return ::testing::AssertionFailure() << "line " << expected << " centred at " << centre;
            }
            const int brightness = brightestOf(line);
            const int wanted = static_cast<int>(255.0 * strength * (sung ? 1.0 : 0.4) + 0.5);
            if (line.top >= 0.0 && std::abs(brightness - wanted) > kBrightnessTolerance) {
                return ::testing::AssertionFailure() << "line " << line.index << " reads " << brightness
                                                     << ", not " << wanted << " (sung: " << expected << ")";
            }
        }
        return ::testing::AssertionSuccess();
    }

    std::filesystem::path folder;
    std::unique_ptr<DararizudHost::ScriptRunner> runner;
};

TEST_F(VisualTimedLyricsSessionTest, TheSungLineFollowsTheHostsPlayClockThroughSeeksAndPauses) {
    run("canvas headless 320x180\ninit\n");
    VisualPreferences::setValue(kFadeInTimeOnPlayInMS, 400);
    VisualPreferences::setValue(kFadeInTimeOnResumeInMS, 400);
    VisualPreferences::setValue(kFadeOutTimeOnPauseInMS, 400);
    VisualPreferences::storeValues();
    run("activate\ntrack name=\"Forty Lines\" artist=\"Nobody\" total=180000\nplay\n");
    play(300);
    deliverLyrics(lrcText());
    play(1000);
    ASSERT_NE(view(), nullptr);
    EXPECT_LT(view()->getSize().height, 180u) << "the title keeps its room below the lyrics";

    // Playing on: at about the middle of each of the lines met (pulses move the clock by their step).
    for (int line = 1; line < 5; ++line) {
        play(kLineMS);
        EXPECT_TRUE(showsTheLineOfThePosition(1.0)) << "playing, line " << line;
    }
    // To the middle of line 4, forward 60 s to the middle of line 19, back 30 s to the start of line 12
    // (seen once its glide is over).
    run("position " + std::to_string(kFirstLineMS + 4 * kLineMS + kLineMS / 2 - 100) + "\n");
    play(100);
    EXPECT_TRUE(showsTheLineOfThePosition(1.0)) << "sought to line 4";
    run("position " + std::to_string(runner->playPosition() + 60000) + "\n");
    play(100);
    EXPECT_EQ(view()->getCurrentLine(), 19);
    EXPECT_TRUE(showsTheLineOfThePosition(1.0)) << "sought forward 60 s";
    run("position " + std::to_string(runner->playPosition() - 30000) + "\n");
    play(1000);
    EXPECT_EQ(view()->getCurrentLine(), 12);
    EXPECT_TRUE(showsTheLineOfThePosition(1.0)) << "sought back 30 s";

    run("stop\n");
    play(1000);
    const int32_t paused = view()->getCurrentLine();
    EXPECT_TRUE(showsTheLineOfThePosition(0.15)) << "paused";
    play(5000);
    EXPECT_EQ(view()->getCurrentLine(), paused) << "a pause holds the line";
    EXPECT_TRUE(showsTheLineOfThePosition(0.15)) << "still paused";
    run("play\n");
    play(1000);
    EXPECT_TRUE(showsTheLineOfThePosition(1.0)) << "resumed";
}

} // namespace
