// Keeping the screen on: Inhibit and UnInhibit of org.freedesktop.ScreenSaver, on the private bus
// dbus-run-session gives the test program, against a fake service that records the calls; and the
// window show that holds it while it plays. Runs on a display (Xvfb).
#include "follow/ScreenSaverInhibitor.h"

#include "FakePluginSession.h"
#include "FakeScreenSaver.h"
#include "shows/ShowPlayer.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) would clash with its names.
#include <X11/Xlib.h>

#include <cstdio>
#include <memory>

using namespace DararizudHost;

namespace {

using Lines = std::vector<std::string>;

std::string contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[512];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, count);
    }
    return text;
}

struct TempFile {
    std::FILE* file = std::tmpfile();
    ~TempFile() { std::fclose(file); }
};

} // namespace

TEST(ScreenSaverInhibitorTest, InhibitsOnEitherObjectPathAndReleasesOnceEach) {
    for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
        SCOPED_TRACE(path);
        FakeScreenSaver service(path);
        ASSERT_TRUE(service.isServing()) << service.problem();
        TempFile diagnostics;
        {
            ScreenSaverInhibitor inhibitor("Dararizud", "Playing", diagnostics.file);
            inhibitor.inhibit();
            inhibitor.inhibit(); // already held: no second call
            EXPECT_TRUE(inhibitor.isInhibiting());
            EXPECT_EQ(service.held(), 1);
            inhibitor.release();
            inhibitor.release();
            EXPECT_EQ(service.held(), 0);
            inhibitor.inhibit();
        } // the end releases what is held
        EXPECT_EQ(service.calls(), (Lines{"Inhibit Dararizud Playing -> 42", "UnInhibit 42",
                                          "Inhibit Dararizud Playing -> 43", "UnInhibit 43"}));
        EXPECT_EQ(contents(diagnostics.file), "");
    }
}

TEST(ScreenSaverInhibitorTest, WithoutTheServiceSaysSoOnceAndGoesOn) {
    TempFile diagnostics;
    ScreenSaverInhibitor inhibitor("Dararizud", "Playing", diagnostics.file);
    inhibitor.inhibit();
    inhibitor.release();
    inhibitor.inhibit();
    EXPECT_FALSE(inhibitor.isInhibiting());
    EXPECT_EQ(contents(diagnostics.file),
              "dararizud-host: cannot keep the screen on: no org.freedesktop.ScreenSaver service on the "
              "session bus\n");
}

TEST(ScreenSaverInhibitorTest, AWindowShowHoldsTheScreenWhilePlayingNotWhilePausedHiddenNorAfter) {
    FakeScreenSaver service;
    ASSERT_TRUE(service.isServing()) << service.problem();
    FakePluginSession session;
    ShowPlan plan;
    MediaTrack track;
    track.title = "Quiet";
    track.lengthInMS = 1500;
    plan.tracks = {track};
    ShowPlayer::Settings settings;
    settings.session = session.showSettings();
    settings.window = true;
    settings.width = 64;
    settings.height = 48;
    settings.keepScreenOn = true;
    std::vector<int> heldWhilePlaying;
    std::vector<int> heldWhilePaused;
    std::vector<int> heldWhileHidden;
    constexpr uint64_t kPauseAt = 10;
    constexpr uint64_t kHideAt = 30;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Pauses at the tenth pulse and plays on ten pulses later (the key lands with the next pump);
    // then the window is hidden (unmapped, as an iconified one is) for ten pulses.
    settings.afterPulse = [&](uint64_t pulse, HostCanvas& canvas) {
        std::string error;
        const auto window = static_cast<Window>(reinterpret_cast<uintptr_t>(canvas.activationHandle()));
        if (pulse == kPauseAt || pulse == kPauseAt + 10) {
            ASSERT_TRUE(canvas.sendKey(' ', error)) << error;
        } else if (pulse == kHideAt) {
            XUnmapWindow(display, window);
            XSync(display, False);
        } else if (pulse == kHideAt + 10) {
            XMapWindow(display, window);
            XSync(display, False);
        } else if (pulse > kPauseAt + 2 && pulse < kPauseAt + 10) {
            heldWhilePaused.push_back(service.held());
        } else if (pulse > kHideAt + 2 && pulse < kHideAt + 10) {
            heldWhileHidden.push_back(service.held());
        } else if (pulse < kPauseAt) {
            heldWhilePlaying.push_back(service.held());
        }
    };
    ShowPlayer player(settings);
    const bool played = player.play(plan);
    XCloseDisplay(display);
    ASSERT_TRUE(played) << session.warnings();
    ASSERT_FALSE(heldWhilePlaying.empty());
    EXPECT_EQ(heldWhilePlaying.front(), 1);
    ASSERT_FALSE(heldWhilePaused.empty());
    EXPECT_EQ(heldWhilePaused.back(), 0);
    ASSERT_FALSE(heldWhileHidden.empty());
    EXPECT_EQ(heldWhileHidden.back(), 0);
    EXPECT_EQ(service.held(), 0);
    EXPECT_EQ(service.calls(), (Lines{"Inhibit Dararizud Playing a visualizer show -> 42", "UnInhibit 42",
                                      "Inhibit Dararizud Playing a visualizer show -> 43", "UnInhibit 43",
                                      "Inhibit Dararizud Playing a visualizer show -> 44", "UnInhibit 44"}));
}
