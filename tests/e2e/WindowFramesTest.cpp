// The shipped library in a real window of the host's: how many frames reach the screen for the
// pulses a player sends, counted by the window system.
#include "shows/ShowSession.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace DararizudHost;

namespace {

constexpr const char* kPluginPath = DARARIZUD_PLUGIN_PATH;

class WindowFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(_WIN32)
        GTEST_SKIP() << "the Win32 window counts no frames";
#else
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no X display";
        }
        // The plug-in's preferences: a folder of the test's own.
        folder = uniqueTestFolder("dararizud-window-frames-");
        std::filesystem::create_directories(folder);
        setenv("XDG_CONFIG_HOME", folder.string().c_str(), 1);
#endif
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
};

struct PulseCase {
    const char* what;
    ScriptCommand::Kind kind;
};

} // namespace

// A pulse with audio data runs two passes of the plug-in; a window shows only the last, so only
// that one is drawn. A pulse without data runs one. Either way the play position goes on.
TEST_F(WindowFramesTest, EachPulsePresentsOneFrame) {
    const PulseCase cases[] = {
        {"pulse with audio data", ScriptCommand::Kind::Pulse},
        {"pulse without audio data", ScriptCommand::Kind::PulseNoData},
    };
    ShowSession::Settings settings;
    settings.pluginPath = kPluginPath;
    ShowSession session(settings);
    std::string error;
    ASSERT_TRUE(session.open(true, 320, 180, error)) << error;
    MediaTrack track;
    track.title = "Frames";
    track.artist = "Counted";
    track.lengthInMS = 600000;
    ASSERT_TRUE(session.startTrack(track, error)) << error;
    HostCanvas& canvas = *session.runner().canvas();
    ASSERT_TRUE(session.run(ScriptCommand::Kind::Pulse, error, 10)) << error; // the title fades in
    if (canvas.framesReceived() == 0) {
        GTEST_SKIP() << "this X server reports no damage to windows";
    }
    for (const PulseCase& pulse : cases) {
        SCOPED_TRACE(pulse.what);
        constexpr uint32_t kPulses = 30;
        const uint32_t positionBefore = session.runner().playPosition();
        const uint64_t before = canvas.framesReceived();
        ASSERT_TRUE(session.run(pulse.kind, error, kPulses)) << error;
        const uint64_t presented = canvas.framesReceived() - before;
        // Frames may still be on their way to the server when a count is read (the plug-in's
        // connection is not the host's), and then count in the next one, and a busy server merges
        // damage reports (24 of 30 on a loaded machine); two frames a pulse would be twice as many.
        EXPECT_GE(presented, kPulses / 2);
        EXPECT_LE(presented, kPulses + kPulses / 4);
        EXPECT_GT(session.runner().playPosition(), positionBefore);
    }
    session.close();
}
