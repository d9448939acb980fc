// The settings from end to end: dararizud-host shows the visualizer in a window on the test's display,
// sends the configure message, and the real settings window appears; this test then works it with the
// keyboard (XTest, so the events go through the X server and GTK as a user's would) while the host
// keeps the show running. The change must reach the show's next frames and the preferences file.
#include "PngReader.h"
#include "TestFolder.h"
#include "canvas/HostFrame.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Plays a scripted show in a spawned host process and judges it from outside, through the X
// display and the files it leaves in a test folder. The script saves one picture before it opens
// the settings window and one after, so the key presses must land between the two. The window is
// therefore found by its title, waited for until viewable and given the focus before a key is
// sent. Pictures and preferences are read only once the host has exited, when nothing is still
// writing them.
extern char** environ;

namespace fs = std::filesystem;
using DararizudHost::HostFrame;

namespace {

// Searches depth first below parent, since a window manager may put the window inside a frame of
// its own. The title must match exactly; parent itself is not tested, and 0 means no match.
Window findWindow(Display* display, Window parent, const char* name) {
    Window root = 0;
    Window parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned int index = 0; index < count && found == 0; ++index) {
        char* title = nullptr;
        if (XFetchName(display, children[index], &title) != 0 && title != nullptr) {
            if (std::string(title) == name) {
                found = children[index];
            }
            XFree(title);
        }
        if (found == 0) {
            found = findWindow(display, children[index], name);
        }
    }
    // Xlib allocates the child list and leaves it null when there are no children.
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// Modifiers go down before the key and come up after it, so the key arrives as a chord and none
// stays held for the next call.
void pressKeys(Display* display, std::initializer_list<KeySym> held, KeySym key) {
    for (KeySym modifier : held) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), True, CurrentTime);
    }
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
    for (KeySym modifier : held) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), False, CurrentTime);
    }
    // XSync delivers the queued events to the server; the pause gives the other process time to
    // act on them.
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Mean brightness of the middle fifth of a frame, where the cover sits.
double middleBrightness(const HostFrame& frame) {
    double sum = 0;
    int count = 0;
    // At 320x240 this covers x 128 to 191 and y 96 to 143, which is 3072 pixels.
    for (uint32_t y = frame.height * 2 / 5; y < frame.height * 3 / 5; ++y) {
        for (uint32_t x = frame.width * 2 / 5; x < frame.width * 3 / 5; ++x) {
            const uint8_t* pixel = frame.pixel(x, y);
            sum += (pixel[0] + pixel[1] + pixel[2]) / 3.0;
            ++count;
        }
    }
    return count > 0 ? sum / count : 0;
}

TEST(SettingsEndToEndTest, KeyboardChangesInTheSettingsWindowReachTheShowAndTheFile) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        GTEST_SKIP() << "no display";
    }
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
    const fs::path folder = uniqueTestFolder("dararizud-settings-e2e-");
    fs::create_directories(folder);
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before the host starts.
    std::ofstream(folder / "show.script")
        << "canvas window 320x240\ninit\nactivate\n"
        << "track name=\"Song\" artist=\"Artist\" album=\"Album\" total=120000\nplay\n"
        << "coverart " << DARARIZUD_TEST_COVER << "\n"
        << "pulse 90\nsave " << (folder / "before.png").string() << "\n"
        << "configure\nwait 8000\npulse 120\nsave " << (folder / "after.png").string() << "\ncleanup\n";
    const std::string config = "XDG_CONFIG_HOME=" + (folder / "config").string();
    std::vector<std::string> environment = {config, "GSETTINGS_BACKEND=memory"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // The inherited value is dropped, so the host sees only the test's own configuration
        // folder.
        if (std::string(*variable).rfind("XDG_CONFIG_HOME=", 0) != 0) {
            environment.emplace_back(*variable);
        }
    }
    // These pointers refer into the strings of environment, which must not change or grow until
    // the spawn.
    std::vector<char*> environmentPointers;
    for (std::string& variable : environment) {
        environmentPointers.push_back(variable.data());
    }
    environmentPointers.push_back(nullptr);
    std::string host = DARARIZUD_HOST_PATH;
    std::string run = "run";
    std::string script = (folder / "show.script").string();
    char* arguments[] = {host.data(), run.data(), script.data(), nullptr};
    pid_t process = 0;
    // posix_spawn returns the error number itself, with 0 for success.
    ASSERT_EQ(posix_spawn(&process, host.c_str(), nullptr, nullptr, arguments, environmentPointers.data()),
              0);

    Window settings = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (settings == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        settings = findWindow(display, DefaultRootWindow(display), "Visualizer Options");
    }
    ASSERT_NE(settings, 0u) << "the settings window never appeared";
    XWindowAttributes attributes;
    // A window can be in the tree before it is mapped, and XSetInputFocus on one that is not
    // viewable raises a BadMatch error. Waits up to 50 times 50 ms, or 2.5 seconds.
    for (int tries = 0; tries < 50 && (XGetWindowAttributes(display, settings, &attributes) == 0 ||
                                       attributes.map_state != IsViewable);
         ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XSetInputFocus(display, settings, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Ctrl+Page Down: from About to Cover; Alt+O: its "Off".
    pressKeys(display, {XK_Control_L}, XK_Page_Down);
    pressKeys(display, {XK_Alt_L}, XK_o);

    int status = 0;
    // Blocks until the script has run to its end, so after.png is complete below.
    ASSERT_EQ(waitpid(process, &status, 0), process);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The host's clean-up closed the settings window.
    XSync(display, False);
    EXPECT_EQ(findWindow(display, DefaultRootWindow(display), "Visualizer Options"), 0u);
    XCloseDisplay(display);

    HostFrame before;
    HostFrame after;
    std::string readError;
    ASSERT_TRUE(PngReader::read((folder / "before.png").string(), before, readError)) << readError;
    ASSERT_TRUE(PngReader::read((folder / "after.png").string(), after, readError)) << readError;
    // Brightness runs from 0 to 255: the cover must light the middle first, and leave it nearly
    // black once switched off.
    EXPECT_GT(middleBrightness(before), 60.0);
    EXPECT_LT(middleBrightness(after), 10.0);
    std::ifstream file(folder / "config" / "Vizizidud" / "Dararizud" / "Preferences.txt");
    const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Only the presence of the two keys is checked, not their values.
    EXPECT_NE(stored.find("kHideCoverArtPref"), std::string::npos) << stored;
    EXPECT_NE(stored.find("kPreferencePane"), std::string::npos) << stored;
    std::error_code ignored;
    // With an error code passed in, a failed removal does not throw and fail the test.
    fs::remove_all(folder, ignored);
}

} // namespace
