// Sessions in a real window (X11 on Linux, Win32 on Windows): the plug-in gets the window's handle,
// keys typed by the host reach the plug-in's own listener, and the saved frame is what it drew.
// Skipped where no window can be made (Linux without $DISPLAY; ctest runs them under Xvfb too).
//
// Wine without a window manager fails with an X error (BadWindow in X_UnmapWindow) when a window
// that went full screen is destroyed after an earlier window of the process was: the full screen
// session therefore comes first, and no window is made just to see whether windows can be made.
#include "FakePlugin.h"
#include "FakePluginSession.h"
#include "PngReader.h"

#include <gtest/gtest.h>

using DararizudHost::HostFrame;
using DararizudHost::ScriptError;

namespace {

constexpr const char* kNoDisplay = "cannot open the X display";

} // namespace

TEST(WindowCanvasTest, ResizeAndFullScreenChangeTheWindowAndVactCarriesTheFullScreenBit) {
    FakePluginSession session;
    ScriptError error;
    const bool ran =
        session.run("canvas window 200x150\nresize 240x180\nprint {width}x{height}\nfullscreen\ninit\n"
                    "activate\nprint {width}x{height}\n",
                    error);
    if (!ran && error.message.rfind(kNoDisplay, 0) == 0) {
        GTEST_SKIP() << error.message;
    }
    ASSERT_TRUE(ran) << error.describe("script");
    const std::string printed = session.printed();
    EXPECT_EQ(printed.substr(0, printed.find('\n')), "240x180");
    const std::string fullSize = printed.substr(printed.find('\n') + 1);
    const int width = std::stoi(fullSize);
    const int height = std::stoi(fullSize.substr(fullSize.find('x') + 1));
    EXPECT_GT(width, 240) << fullSize;
    EXPECT_GT(height, 180) << fullSize;
    EXPECT_EQ(session.logLinesStartingWith({"Vact"}),
              std::vector<std::string>{"Vact options=0x1 window=set"});
}

TEST(WindowCanvasTest, KeysTypedByTheHostReachThePluginAndTheSavedFrameShowsItsDrawing) {
    FakePluginSession session;
    const std::string picture = session.path("window.png");
    ScriptError error;
    const bool ran =
        session.run("canvas window 200x150\ninit\nactivate\nkey d\nkey D\nkey \" \"\ndraw\nsave \"" +
                        picture + "\"\nexpect-pixel 199 149 230 120 10\ndeactivate\ncleanup\n",
                    error);
    if (!ran && error.message.rfind(kNoDisplay, 0) == 0) {
        GTEST_SKIP() << error.message;
    }
    ASSERT_TRUE(ran) << error.describe("script");
    EXPECT_EQ(
        session.logLinesStartingWith({"Vact", "key", "Vdrw", "Vdct"}),
        (std::vector<std::string>{"Vact options=0x0 window=set", "key d", "key D", "key  ", "Vdrw", "Vdct"}));
    HostFrame frame;
    std::string readError;
    ASSERT_TRUE(PngReader::read(picture, frame, readError)) << readError;
    // Large enough for any window system's smallest window with a title bar.
    ASSERT_EQ(frame.width, 200u);
    ASSERT_EQ(frame.height, 150u);
    const FakePlugin::Colour colour = FakePlugin::kUpperColour;
    for (uint32_t y = 0; y < frame.height; y += 7) {
        for (uint32_t x = 0; x < frame.width; x += 5) {
            const uint8_t* pixel = frame.pixel(x, y);
            ASSERT_EQ(pixel[0], colour.red) << x << ", " << y;
            ASSERT_EQ(pixel[1], colour.green) << x << ", " << y;
            ASSERT_EQ(pixel[2], colour.blue) << x << ", " << y;
        }
    }
}

TEST(WindowCanvasTest, WindowClosedByTheUserEndsTheSessionCleanlyBeforeTheNextCommand) {
    FakePluginSession session;
    ScriptError error;
    // "send clos" makes the fake plug-in ask for the window to close, as a window manager does.
    const bool ran =
        session.run("canvas window 200x150\ninit\nactivate\nsend clos\ndraw\nprint not reached\n", error);
    if (!ran && error.message.rfind(kNoDisplay, 0) == 0) {
        GTEST_SKIP() << error.message;
    }
    ASSERT_TRUE(ran) << error.describe("script");
    const std::vector<std::string> log = session.log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
              (std::vector<std::string>{"clos", "Vdct", "clr ", "main clr "}));
    EXPECT_EQ(session.printed(), "");
    EXPECT_EQ(session.warnings(), "test script:5: the window was closed; the session ends here\n");
}
