// Renders against the fake plug-in into folders of frames: the frame clock, the track changes on
// the video's time line, and early ends.
#include "shows/ShowRenderer.h"
#include "FakePluginSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

using namespace DararizudHost;

namespace {

using Lines = std::vector<std::string>;

MediaTrack track(const std::string& title, uint32_t lengthInMS) {
    MediaTrack result;
    result.title = title;
    result.lengthInMS = lengthInMS;
    return result;
}

// At 10 frames a second each frame stands for 100 ms, so a test's frame count is its total length
// divided by 100. Width and height stay tiny because only counts and names of frames are checked.
ShowRenderer::Settings toFolder(const FakePluginSession& session, const std::string& folder) {
    ShowRenderer::Settings settings;
    settings.session = session.showSettings();
    settings.width = 32;
    settings.height = 24;
    settings.framesPerSecond = 10;
    // The closing slash marks the output as a folder of frames even though it does not exist yet.
    settings.output = session.path(folder) + "/";
    settings.progress = nullptr;
    return settings;
}

// Needs a line that contains "now=", as the pulse lines do; std::stoll stops at the first
// character after the number, so the rest of the line does no harm.
int64_t nowOf(const std::string& line) {
    return std::stoll(line.substr(line.find("now=") + 4));
}

} // namespace

// Checks the same render from two sides: the files and the report show which frames were made, and
// the plug-in's log shows which times it was given for them.
TEST(ShowRendererTest, FramesFollowTheFrameClockAndTracksFollowEachOtherOnTheVideosTimeLine) {
    FakePluginSession session;
    ShowPlan plan;
    plan.tracks = {track("One", 500), track("Two", 300)};
    ShowRenderer renderer(toFolder(session, "frames"));
    ASSERT_TRUE(renderer.render(plan)) << session.warnings();

    // 10 frames a second: 0, 100, ... 400 ms of the first track, 500, 600, 700 of the second.
    EXPECT_EQ(renderer.report().frames, 8u);
    // 8 frames at 10 a second make 0.8 s, the same as the 500 ms and 300 ms of the tracks
    // together.
    EXPECT_DOUBLE_EQ(renderer.report().videoSeconds, 0.8);
    EXPECT_FALSE(renderer.report().interrupted);
    // File numbers start at 1 while time starts at 0, so frame i shows the time (i - 1) * 100 ms:
    // number 6 is the first frame of the second track, at 500 ms.
    for (int i = 1; i <= 8; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/frame-%06d.png", i);
        EXPECT_TRUE(std::filesystem::exists(session.path(name))) << name;
    }
    // A ninth frame would stand at 800 ms, which is the end of the show and no longer part of it.
    EXPECT_FALSE(std::filesystem::exists(session.path("frames/frame-000009.png")));

    // The plug-in's time is the frame clock: the second track starts at 500 ms of virtual time and
    // the last pulse goes out for the last frame, at the plug-in's own rate.
    const Lines lines = session.logLinesStartingWith({"Vply", "Ctrk", "Vpls"});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("Vply name=\"One\"", 0), 0u);
    const auto change = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& line) { return line.rfind("Ctrk", 0) == 0; });
    // Both checks must stop the test here, since the next line reads the entry after the track
    // change.
    ASSERT_NE(change, lines.end());
    ASSERT_NE(change + 1, lines.end());
    EXPECT_EQ(nowOf(*(change + 1)), 500);
    EXPECT_LE(nowOf(lines.back()), 700);
    // Pulses at 30 Hz are about 33.3 ms apart. With the last frame at 700 ms, the last pulse may
    // not come later than that, and one at 666 ms or before would mean that a pulse was left out.
    EXPECT_GT(nowOf(lines.back()), 666);
}

// The first render leaves frames 1 to 5 and the second makes only 1 and 2. Without clearing, 3 to
// 5 would remain and look like the end of the shorter show.
TEST(ShowRendererTest, AShorterRenderIntoTheSameFolderLeavesNoFramesOfTheEarlierOne) {
    FakePluginSession session;
    ShowPlan plan;
    plan.tracks = {track("Long", 500)};
    ASSERT_TRUE(ShowRenderer(toFolder(session, "frames")).render(plan));
    ASSERT_TRUE(std::filesystem::exists(session.path("frames/frame-000005.png")));
    plan.tracks = {track("Short", 200)};
    ASSERT_TRUE(ShowRenderer(toFolder(session, "frames")).render(plan));
    EXPECT_TRUE(std::filesystem::exists(session.path("frames/frame-000002.png")));
    EXPECT_FALSE(std::filesystem::exists(session.path("frames/frame-000003.png")));
    EXPECT_FALSE(std::filesystem::exists(session.path("frames/frame-000005.png")));
}

// The flag is already set when the render starts, so not a single frame is made. Unlike
// ShowPlayer::play, which returns true for an interrupted show, render returns false, and the
// report's interrupted flag tells this from other failures.
TEST(ShowRendererTest, AnInterruptEndsTheRenderAndTheSessionAndSaysSo) {
    FakePluginSession session;
    ShowPlan plan;
    plan.tracks = {track("One", 5000)};
    std::atomic<bool> interrupt{true};
    ShowRenderer::Settings settings = toFolder(session, "frames");
    settings.interrupt = &interrupt;
    ShowRenderer renderer(settings);
    EXPECT_FALSE(renderer.render(plan));
    EXPECT_TRUE(renderer.report().interrupted);
    EXPECT_EQ(renderer.report().frames, 0u);
    // The log's last line is the final clean-up message, so the plug-in was shut down in spite of
    // the early end.
    EXPECT_EQ(session.log().back(), "main clr ");
}

// A track of 0 ms gives no frames. The empty log proves the order: had the plug-in been started
// first, its init lines would be there.
TEST(ShowRendererTest, NothingToRenderIsRefusedBeforeThePluginLoads) {
    FakePluginSession session;
    ShowPlan plan;
    plan.tracks = {track("Silent", 0)};
    ShowRenderer renderer(toFolder(session, "frames"));
    EXPECT_FALSE(renderer.render(plan));
    EXPECT_NE(session.warnings().find("there is nothing to render"), std::string::npos);
    EXPECT_TRUE(session.log().empty());
}

TEST(ShowRendererTest, OutputsNameAFolderByASlashAnExistingFolderOrNoExtension) {
    FakePluginSession session;
    // Made before the checks because the name ends in ".d": only its existence on disk tells it
    // from a file name with an extension, such as "show.mp4".
    std::filesystem::create_directories(session.path("existing.d"));
    const struct {
        std::string output;
        bool folder;
    } cases[] = {
        {"out/", true},      {"out\\", true},     {"frames", true}, {session.path("existing.d"), true},
        {"show.mp4", false}, {"show.mkv", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShowRenderer::isFrameFolder(c.output), c.folder) << c.output;
    }
}
