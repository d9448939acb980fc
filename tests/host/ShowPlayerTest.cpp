// Shows played against the fake plug-in, headless: the messages a player sends for the tracks and
// the plan's steps, cover art on request, saved frames and early ends.
#include "shows/ShowPlayer.h"
#include "FakePluginSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

using namespace DararizudHost;

namespace {

using Lines = std::vector<std::string>;

MediaTrack track(const std::string& title, uint32_t lengthInMS, std::vector<uint8_t> cover = {}) {
    MediaTrack result;
    result.title = title;
    result.artist = "Artist";
    result.lengthInMS = lengthInMS;
    result.coverArtFormat = cover.empty() ? 0 : 0x504E4766;
    result.coverArt = std::move(cover);
    return result;
}

ShowPlayer::Settings headless(const FakePluginSession& session) {
    ShowPlayer::Settings settings;
    settings.session = session.showSettings();
    settings.window = false;
    settings.width = 32;
    settings.height = 24;
    return settings;
}

// The log without the pulses, whose count follows from the clock rather than from the show.
Lines withoutPulses(const Lines& log) {
    Lines lines;
    std::copy_if(log.begin(), log.end(), std::back_inserter(lines),
                 [](const std::string& line) { return line.rfind("Vpls", 0) != 0; });
    return lines;
}

// The "position=" of a pulse line.
uint32_t positionOf(const std::string& pulse) {
    const size_t at = pulse.find("position=");
    return static_cast<uint32_t>(std::stoul(pulse.substr(at + 9)));
}

} // namespace

TEST(ShowPlayerTest, PlaysTheTracksInTurnWithCoverArtOnRequestLikeAPlayer) {
    FakePluginSession session;
    ShowPlan plan;
    plan.tracks = {track("One", 300, {1, 2, 3}), track("Two", 200, {4, 5})};
    ShowPlayer player(headless(session));
    ASSERT_TRUE(player.play(plan));
    const Lines expected = {
        "main init",
        "regv -> 0",
        "init",
        "Dzhc canvas=set",
        "Vact options=0x0 window=none canvas=32x24 struct=ok frameProc=set clockProc=set now=0",
        "Vply name=\"One\" artist=\"Artist\" album=\"\" total=300 stream=none",
        "rart -> 0",
        "Vart data=set size=3 format=1347307366 hash=56cf37ab",
        // This plug-in asks for cover art on play only: the second cover is never sent.
        "Ctrk name=\"Two\" artist=\"Artist\" album=\"\" total=200 stream=none",
        "vstp",
        "Vdct",
        "clr ",
        "main clr ",
    };
    EXPECT_EQ(withoutPulses(session.log()), expected);
    // Each track plays through to its length at the plug-in's rate, then the next starts from 0.
    const Lines pulses = session.logLinesStartingWith({"Vpls"});
    ASSERT_GE(pulses.size(), 15u);
    EXPECT_EQ(positionOf(pulses.front()), 0u);
    uint32_t restarts = 0;
    for (size_t i = 1; i < pulses.size(); ++i) {
        restarts += positionOf(pulses[i]) < positionOf(pulses[i - 1]) ? 1 : 0;
    }
    EXPECT_EQ(restarts, 1u);
}

TEST(ShowPlayerTest, StepsOfThePlanPauseSeekAndSkipAtTheirTimes) {
    FakePluginSession session;
    ShowPlan plan;
    plan.tracks = {track("One", 1000), track("Two", 5000), track("Three", 100)};
    plan.steps = {
        {0, 200, ShowStep::Action::Pause, 500},
        {0, 400, ShowStep::Action::Seek, 900},
        {1, 300, ShowStep::Action::Next, 0},
    };
    ShowPlayer player(headless(session));
    ASSERT_TRUE(player.play(plan));
    const Lines log = session.logLinesStartingWith({"Vply", "Ctrk", "vstp", "setp"});
    const Lines expected = {
        "Vply name=\"One\" artist=\"Artist\" album=\"\" total=1000 stream=none",
        "vstp",
        "Vply name=\"One\" artist=\"Artist\" album=\"\" total=1000 stream=none", // the same track resumes
        "setp 900",
        "Ctrk name=\"Two\" artist=\"Artist\" album=\"\" total=5000 stream=none",
        "Ctrk name=\"Three\" artist=\"Artist\" album=\"\" total=100 stream=none",
        "vstp",
    };
    EXPECT_EQ(log, expected);
    // While paused the pulses go on and the position stands still for the pause's length.
    const Lines pulses = session.logLinesStartingWith({"Vpls"});
    const auto paused = std::count_if(pulses.begin(), pulses.end(),
                                      [](const std::string& line) { return positionOf(line) == 200; });
    EXPECT_GE(paused, 14); // 500 ms at 30 Hz
    // The second track is left at 300 ms of its 5000: its last pulse comes just before the change.
    const Lines all = session.logLinesStartingWith({"Vpls", "Ctrk"});
    const auto third = std::find_if(all.begin(), all.end(), [](const std::string& line) {
        return line.find("\"Three\"") != std::string::npos;
    });
    ASSERT_NE(third, all.end());
    ASSERT_EQ((third - 1)->rfind("Vpls", 0), 0u);
    EXPECT_GE(positionOf(*(third - 1)), 300u);
    EXPECT_LT(positionOf(*(third - 1)), 340u);
}

TEST(ShowPlayerTest, HeadlessShowsSaveFramesAtTheirIntervalAndAtEachStep) {
    FakePluginSession session;
    ShowPlan plan;
    plan.tracks = {track("One", 2000)};
    plan.steps = {{0, 500, ShowStep::Action::Seek, 1500}};
    ShowPlayer::Settings settings = headless(session);
    settings.snapshotFolder = session.path("frames");
    settings.snapshotEveryMS = 400;
    ShowPlayer player(settings);
    ASSERT_TRUE(player.play(plan));
    // At 400 ms of show time, at the seek (500), 400 ms after it and at the end (about 1000).
    EXPECT_EQ(player.snapshotsSaved(), 4);
    EXPECT_TRUE(std::filesystem::exists(session.path("frames/frame-0001.png")));
    EXPECT_TRUE(std::filesystem::exists(session.path("frames/frame-0004.png")));
    EXPECT_FALSE(std::filesystem::exists(session.path("frames/frame-0005.png")));
}

TEST(ShowPlayerTest, AnInterruptEndsTheShowTheWayAPlayerQuits) {
    FakePluginSession session;
    ShowPlan plan;
    plan.tracks = {track("One", 60000)};
    std::atomic<bool> interrupt{true};
    ShowPlayer::Settings settings = headless(session);
    settings.interrupt = &interrupt;
    ShowPlayer player(settings);
    EXPECT_TRUE(player.play(plan));
    const Lines log = session.log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(Lines(log.end() - 4, log.end()), (Lines{"vstp", "Vdct", "clr ", "main clr "}));
}

TEST(ShowPlayerTest, AnInterruptedShowCountsOnlyTheTracksItStarted) {
    struct Case {
        uint64_t interruptAtPulse; // 0: never
        size_t played;
    };
    for (const Case& c : std::vector<Case>{{5, 1}, {45, 2}, {0, 4}}) {
        SCOPED_TRACE(c.interruptAtPulse);
        FakePluginSession session;
        ShowPlan plan;
        plan.tracks = {track("One", 1000), track("Two", 1000), track("Three", 1000), track("Four", 1000)};
        std::atomic<bool> interrupt{false};
        ShowPlayer::Settings settings = headless(session);
        settings.interrupt = &interrupt;
        // The fake plug-in asks for 30 Hz: a track of a second is about 30 pulses.
        settings.afterPulse = [&](uint64_t pulse, HostCanvas&) {
            if (pulse == c.interruptAtPulse) {
                interrupt = true;
            }
        };
        ShowPlayer player(settings);
        EXPECT_TRUE(player.play(plan));
        EXPECT_EQ(player.tracksPlayed(), c.played);
    }
}

TEST(ShowPlayerTest, APluginThatCannotBeLoadedFailsTheShowWithOneLine) {
    FakePluginSession session;
    ShowPlayer::Settings settings = headless(session);
    settings.session.pluginPath = session.path("no-such-plugin");
    ShowPlayer player(settings);
    ShowPlan plan;
    plan.tracks = {track("One", 1000)};
    EXPECT_FALSE(player.play(plan));
    const std::string warnings = session.warnings();
    EXPECT_NE(warnings.find("dararizud-host: cannot load"), std::string::npos) << warnings;
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
}

// In a window, in real time, the listener's keys: space pauses and plays on, c asks for the
// settings, n goes to the next track, q quits. The plug-in's own keys pass by the host.
TEST(ShowPlayerTest, KeysOnTheWindowPausePlayConfigureSkipAndQuit) {
    FakePluginSession session;
    ShowPlan plan;
    plan.tracks = {track("One", 60000), track("Two", 60000)};
    ShowPlayer::Settings settings = headless(session);
    settings.window = true;
    settings.width = 160;
    settings.height = 120;
    const std::vector<std::pair<uint64_t, uint32_t>> typed = {{3, ' '},  {6, ' '},  {8, 'i'},
                                                              {10, 'c'}, {12, 'n'}, {16, 'q'}};
    settings.afterPulse = [&typed](uint64_t pulse, HostCanvas& canvas) {
        for (const auto& key : typed) {
            std::string error;
            if (key.first == pulse) {
                EXPECT_TRUE(canvas.sendKey(key.second, error)) << error;
            }
        }
    };
    ShowPlayer player(settings);
    const bool played = player.play(plan);
    if (!played && session.warnings().find("display") != std::string::npos) {
        GTEST_SKIP() << session.warnings();
    }
    ASSERT_TRUE(played) << session.warnings();
    EXPECT_EQ(session.logLinesStartingWith({"Vply", "Ctrk", "vstp", "cnfg", "Vdct"}),
              (Lines{
                  "Vply name=\"One\" artist=\"Artist\" album=\"\" total=60000 stream=none",
                  "vstp",
                  "Vply name=\"One\" artist=\"Artist\" album=\"\" total=60000 stream=none",
                  "cnfg",
                  "Ctrk name=\"Two\" artist=\"Artist\" album=\"\" total=60000 stream=none",
                  "vstp",
                  "Vdct",
              }));
}

// The full-screen key switches the window and shows the plug-in on it again, with the full-screen
// bit, and back; the plug-in asks for the cover again and gets it.
TEST(ShowPlayerTest, TheFullScreenKeyShowsThePluginAgainOnTheSwitchedWindow) {
    FakePluginSession session;
    ShowPlan plan;
    plan.tracks = {track("One", 60000, {7, 7, 7})};
    ShowPlayer::Settings settings = headless(session);
    settings.window = true;
    settings.width = 160;
    settings.height = 120;
    settings.afterPulse = [](uint64_t pulse, HostCanvas& canvas) {
        std::string error;
        if (pulse == 3 || pulse == 6) {
            EXPECT_TRUE(canvas.sendKey('f', error)) << error;
        } else if (pulse == 9) {
            EXPECT_TRUE(canvas.sendKey('q', error)) << error;
        }
    };
    ShowPlayer player(settings);
    const bool played = player.play(plan);
    if (!played && session.warnings().find("display") != std::string::npos) {
        GTEST_SKIP() << session.warnings();
    }
    ASSERT_TRUE(played) << session.warnings();
    Lines shown;
    for (const std::string& line : session.logLinesStartingWith({"Vact", "Vdct"})) {
        shown.push_back(
            line.substr(0, line.find(' ', 5) == std::string::npos ? line.size() : line.find(' ', 5)));
    }
    EXPECT_EQ(shown,
              (Lines{"Vact options=0x0", "Vdct", "Vact options=0x1", "Vdct", "Vact options=0x0", "Vdct"}));
}

// A paused show in a window draws only as often as its picture changes: the fake plug-in's window
// holds still, so after a few frames of the same picture the pause draws a few frames a second,
// far fewer than the playing show; a key draws at once. Counted from the host's pulses and its
// clock.
TEST(ShowPlayerTest, APausedWindowRestsWhileItsPictureHoldsStillAndAKeyDrawsAtOnce) {
    FakePluginSession session;
    ShowPlan plan;
    plan.tracks = {track("One", 60000)};
    constexpr int64_t kPauseAt = 1000;
    constexpr int64_t kPauseFor = 1600;
    plan.steps = {{0, static_cast<uint32_t>(kPauseAt), ShowStep::Action::Pause, kPauseFor}};
    ShowPlayer::Settings settings = headless(session);
    settings.window = true;
    settings.width = 160;
    settings.height = 120;
    ShowPlayer* player = nullptr;
    std::vector<int64_t> times; // of each pulse, from the first
    int64_t keyAt = -1;
    settings.afterPulse = [&](uint64_t, HostCanvas& canvas) {
        times.push_back(player->now());
        const int64_t since = times.back() - times.front();
        std::string error;
        if (keyAt < 0 && since >= kPauseAt + 1100) {
            keyAt = times.back();
            // A key nobody answers: the host sees it on every platform (on Windows the plug-in
            // keeps its own keys, which then show with the next frame at the still rate).
            EXPECT_TRUE(canvas.sendKey('x', error)) << error;
        }
        if (since >= kPauseAt + kPauseFor + 300) {
            EXPECT_TRUE(canvas.sendKey('q', error)) << error;
        }
    };
    ShowPlayer show(settings);
    player = &show;
    const bool played = show.play(plan);
    if (!played && session.warnings().find("display") != std::string::npos) {
        GTEST_SKIP() << session.warnings();
    }
    ASSERT_TRUE(played) << session.warnings();
    ASSERT_FALSE(times.empty());
    const auto perSecond = [&](int64_t from, int64_t to) {
        const auto count = std::count_if(times.begin(), times.end(), [&](int64_t time) {
            return time - times.front() >= from && time - times.front() < to;
        });
        return static_cast<double>(count) * 1000.0 / static_cast<double>(to - from);
    };
    const double playing = perSecond(200, kPauseAt);
    const double resting = perSecond(kPauseAt + 300, kPauseAt + 1100); // the picture held still
    EXPECT_GE(playing, 20.0) << "the plug-in's rate of 30 Hz";
    EXPECT_LE(resting, playing / 3.0);
    EXPECT_GE(resting, 2.0) << "a still show still draws now and then";
    // The frame after the key came at once, not at the still rate.
    const auto afterKey = std::find(times.begin(), times.end(), keyAt);
    ASSERT_NE(afterKey, times.end());
    ASSERT_NE(afterKey + 1, times.end());
    EXPECT_LT(*(afterKey + 1) - keyAt, 1000 / RestSchedule::kStillRateHz / 2);
}
