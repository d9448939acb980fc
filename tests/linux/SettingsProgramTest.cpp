// dararizud-settings as a user ends it: its window closed by the close box (the window manager's
// WM_DELETE_WINDOW, sent here through the X server as a manager sends it), by Escape or by Ctrl+W
// (XTest, through the X server and GTK). The program must end by itself with status 0, with nothing
// on its standard error: no GTK critical, no sanitizer report (the asan build runs this too).
#include "VisualSettingsState.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Starts the settings program once for each way of closing it, finds its window by title in the X
// tree, closes it through the X server and checks how the process ended. A round runs start, then
// findWindow with viewable until the window can take input, then the case's close function, then
// ended. The socket and the error file are read only after that, when the program can add nothing
// more to them. The rounds share one display connection and one error file, which start empties
// each time.
extern char** environ;

using namespace Vavavo;
namespace fs = std::filesystem;

namespace {

// Depth-first search that returns the first window with exactly this title, or 0. It descends
// through the whole tree because a window manager may put a program's window inside a frame of its
// own, so the window need not be a direct child of the root.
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
    if (children != nullptr) {
        // Each level of the recursion owns its child list, so it is freed only after the loop that
        // reads it.
        XFree(children);
    }
    return found;
}

// IsViewable needs the window and all its ancestors mapped. Merely existing is not enough:
// XSetInputFocus fails with BadMatch on a window that is not viewable.
bool viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// What a window manager sends when the user clicks the close box.
void closeBox(Display* display, Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // With format 32 Xlib takes the data as longs, even where a long has 64 bits, so the atom goes
    // into l[0] whole.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client has selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Xlib only buffers the request. The test next waits for the process without another X call,
    // so unflushed the message could stay here.
    XFlush(display);
}

// Fake keys go to whichever window has the focus, so the focus is set first. Ctrl+W becomes Ctrl
// down, W down, W up, Ctrl up. The key state lives in the X server, so a modifier left down would
// still be held in the next case.
void pressKeys(Display* display, Window window, std::initializer_list<KeySym> held, KeySym key) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    for (KeySym modifier : held) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), True, CurrentTime);
    }
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
    for (KeySym modifier : held) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), False, CurrentTime);
    }
    XFlush(display);
}

// A process of -1 means nothing was started. Otherwise the caller must wait for the process and
// close the socket.
struct Running {
    pid_t process = -1;
    int socket = -1;
};

// The program as the plug-in starts it: one end of a socket pair as its standard input and output.
Running start(const fs::path& errors) {
    Running running;
    int ends[2];
    // Close-on-exec applies to both ends, but not to the copies that dup2 makes, so the program
    // keeps its end only as descriptors 0 and 1.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return running;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::string program = DARARIZUD_SETTINGS_PATH;
    char* arguments[] = {program.data(), nullptr};
    // Every GTK object from malloc, so that AddressSanitizer sees a use after free.
    std::vector<std::string> environment = {"GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1",
                                            "G_SLICE=always-malloc"};
    // The inherited variables come after the three settings above, so a lookup that stops at the
    // first match finds those settings.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    // The pointers are taken only once the list is complete: a growing vector moves its strings,
    // and pointers taken earlier would dangle.
    std::vector<char*> pointers;
    for (std::string& variable : environment) {
        pointers.push_back(variable.data());
    }
    pointers.push_back(nullptr);
    // posix_spawn returns an error number and may leave the process id unspecified, so -1 is put
    // back for the caller's check.
    if (posix_spawn(&running.process, program.c_str(), &actions, nullptr, arguments, pointers.data()) != 0) {
        running.process = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the program's end, the read after its exit would wait instead of
    // finding the end of the stream.
    close(ends[1]);
    running.socket = ends[0];
    VisualSettingsState state;
    state.effectNames = VisualSettingsState::getEffectNames();
    state.fontNames = {"DejaVu Sans", "DejaVu Serif"};
    state.fontSizes = VisualSettingsState::getFontSizes();
    const std::string text = state.toText();
    if (write(running.socket, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        // ADD_FAILURE rather than ASSERT, which cannot be used in a function that returns a value.
        ADD_FAILURE() << "the state was not written";
    }
    return running;
}

// Waits for the program to end by itself; ends it after 10 s.
bool ended(pid_t process, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG the call returns 0 while the program runs and its id once it has ended,
        // which also reaps it.
        if (waitpid(process, &status, WNOHANG) == process) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(process, SIGKILL);
    // Reaps the killed program. The status now tells of a signal, so the caller's check for a
    // normal exit fails too.
    waitpid(process, &status, 0);
    return false;
}

struct CloseCase {
    const char* name;
    std::function<void(Display*, Window)> close;
};

TEST(SettingsProgramTest, TheWindowClosedByTheUserEndsTheProgramCleanly) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no display";
    const CloseCase cases[] = {
        {"close box", [](Display* on, Window window) { closeBox(on, window); }},
        {"Escape", [](Display* on, Window window) { pressKeys(on, window, {}, XK_Escape); }},
        {"Ctrl+W", [](Display* on, Window window) { pressKeys(on, window, {XK_Control_L}, XK_w); }},
    };
    // The process id in the name keeps test programs that run at the same time from sharing the
    // file.
    const fs::path errors = fs::temp_directory_path() / ("dararizud-settings-" + std::to_string(getpid()));
    for (const CloseCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Running running = start(errors);
        ASSERT_GT(running.process, 0);
        Window window = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits for the window to exist and to be mapped, searching afresh on each turn for up to
        // 20 s.
        while ((window == 0 || !viewable(display, window)) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            window = findWindow(display, DefaultRootWindow(display), "Visualizer Options");
        }
        ASSERT_NE(window, 0u) << "the settings window never appeared";
        testCase.close(display, window);
        int status = 0;
        EXPECT_TRUE(ended(running.process, status)) << "still running after the close";
        // The raw status is printed on failure: exit code 1 shows as 256, death by SIGKILL as 9.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // It said nothing: closing is no change.
        char buffer[256];
        // 0 is the end of the stream: both copies of the other end are closed and no byte was left
        // unread. A line sent on closing would give a positive count.
        EXPECT_EQ(read(running.socket, buffer, sizeof(buffer)), 0);
        close(running.socket);
        std::ifstream stream(errors);
        const std::string said((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        EXPECT_EQ(said.find("CRITICAL"), std::string::npos) << said;
        EXPECT_EQ(said.find("invalid"), std::string::npos) << said;
        EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
        XSync(display, False);
        // A window left over would also be found by its title in the next round, in place of the
        // new one.
        EXPECT_EQ(findWindow(display, DefaultRootWindow(display), "Visualizer Options"), 0u);
    }
    std::error_code ignored;
    fs::remove(errors, ignored);
    XCloseDisplay(display);
}

} // namespace
