// Sessions in a real window (X11 on Linux, Win32 on Windows): the plug-in gets the window's handle,
// keys typed by the host reach the plug-in's own listener, and the saved frame is what it drew.
// Skipped where no window can be made (Linux without $DISPLAY; ctest runs them under Xvfb too).
#include "FakePlugin.h"
#include "FakePluginSession.h"
#include "HostClock.h"
#include "PngReader.h"
#include "WindowCanvas.h"

#include <gtest/gtest.h>

using DararizudHost::HostFrame;
using DararizudHost::WindowCanvas;

namespace {

bool windowsCanBeMade(std::string& reason) {
    return WindowCanvas::create(16, 16, reason) != nullptr;
}

} // namespace

TEST(WindowCanvasTest, KeysTypedByTheHostReachThePluginAndTheSavedFrameShowsItsDrawing) {
    std::string reason;
    if (!windowsCanBeMade(reason)) {
        GTEST_SKIP() << reason;
    }
    FakePluginSession session;
    const std::string picture = session.path("window.png");
    ASSERT_TRUE(session.run("canvas window 96x64\ninit\nactivate\nkey d\nkey D\nkey \" \"\ndraw\nsave \"" + picture +
                            "\"\nexpect-pixel 95 63 230 120 10\ndeactivate\ncleanup\n"));
    EXPECT_EQ(session.logLinesStartingWith({"Vact", "key", "Vdrw", "Vdct"}),
              (std::vector<std::string>{"Vact options=0x0 window=set", "key d", "key D", "key  ", "Vdrw",
                                        "Vdct"}));
    HostFrame frame;
    std::string error;
    ASSERT_TRUE(PngReader::read(picture, frame, error)) << error;
    ASSERT_EQ(frame.width, 96u);
    ASSERT_EQ(frame.height, 64u);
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

TEST(WindowCanvasTest, ResizeAndFullScreenChangeTheWindowAndVactCarriesTheFullScreenBit) {
    std::string reason;
    if (!windowsCanBeMade(reason)) {
        GTEST_SKIP() << reason;
    }
    FakePluginSession session;
    ASSERT_TRUE(session.run("canvas window 96x64\nresize 120x90\nprint {width}x{height}\nfullscreen\ninit\n"
                            "activate\nprint {width}x{height}\n"));
    const std::string printed = session.printed();
    EXPECT_EQ(printed.substr(0, printed.find('\n')), "120x90");
    const std::string fullSize = printed.substr(printed.find('\n') + 1);
    const int width = std::stoi(fullSize);
    const int height = std::stoi(fullSize.substr(fullSize.find('x') + 1));
    EXPECT_GT(width, 120) << fullSize;
    EXPECT_GT(height, 90) << fullSize;
    EXPECT_EQ(session.logLinesStartingWith({"Vact"}), std::vector<std::string>{"Vact options=0x1 window=set"});
}
