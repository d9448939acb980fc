// Sessions in a real window (X11 on Linux, Win32 on Windows): the plug-in gets the window's handle,
// keys typed by the host reach the plug-in's own listener, and the saved frame is what it drew. Then
// the window on its own: what others do to it (another X client, or calls from outside the canvas on
// Windows) comes back as events. Skipped where no window can be made (Linux without $DISPLAY; ctest
// runs them under Xvfb too).
//
// Wine without a window manager fails with an X error (BadWindow in X_UnmapWindow) when a window
// that went full screen is destroyed after an earlier window of the process was: the full screen
// session therefore comes first, and no window is made just to see whether windows can be made.
#include "canvas/WindowCanvas.h"
#include "FakePlugin.h"
#include "FakePluginSession.h"
#include "PngReader.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

#include <chrono>
#include <ostream>
#include <thread>
#include <utility>

using DararizudHost::CanvasEvent;
using DararizudHost::HostFrame;
using DararizudHost::ScriptError;
using DararizudHost::WindowCanvas;

namespace {

constexpr const char* kNoDisplay = "cannot open the X display";

// Only a bound on waiting for the window system; a working window answers at once.
constexpr auto kEventDeadline = std::chrono::seconds(5);

CanvasEvent resized(uint32_t width, uint32_t height) {
    CanvasEvent event;
    event.kind = CanvasEvent::Kind::Resized;
    event.width = width;
    event.height = height;
    return event;
}

CanvasEvent key(uint32_t code) {
    CanvasEvent event;
    event.kind = CanvasEvent::Kind::Key;
    event.key = code;
    return event;
}

std::vector<CanvasEvent> keys(const std::vector<uint32_t>& codes) {
    std::vector<CanvasEvent> events;
    for (const uint32_t code : codes) {
        events.push_back(key(code));
    }
    return events;
}

/// Pumps until the events the canvas gave are complete, or the window system is plainly stuck.
template <typename Complete> std::vector<CanvasEvent> pumpUntil(WindowCanvas& canvas, Complete complete) {
    std::vector<CanvasEvent> events;
    const auto deadline = std::chrono::steady_clock::now() + kEventDeadline;
    while (!complete(events) && std::chrono::steady_clock::now() < deadline) {
        canvas.pumpEvents();
        const std::vector<CanvasEvent> more = canvas.takeEvents();
        events.insert(events.end(), more.begin(), more.end());
        std::this_thread::yield();
    }
    return events;
}

/// Pumps a few times more: whatever shows up was not expected.
std::vector<CanvasEvent> pumpAFewTimes(WindowCanvas& canvas) {
    std::vector<CanvasEvent> events;
    for (int round = 0; round < 5; ++round) {
        canvas.pumpEvents();
        const std::vector<CanvasEvent> more = canvas.takeEvents();
        events.insert(events.end(), more.begin(), more.end());
    }
    return events;
}

#ifdef _WIN32

/// The others of Windows: the user and the system reach the window through its messages.
class OtherParty {
public:
    bool open(void* handle, std::string&) {
        window = static_cast<HWND>(handle);
        return true;
    }
    void resize(uint32_t width, uint32_t height) {
        RECT frame = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        AdjustWindowRect(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE);
        SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void move(int x, int y) {
        SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    /// The title as the taskbar shows it, in UTF-8.
    std::string title() const {
        wchar_t text[256] = {};
        const int length = GetWindowTextW(window, text, 256);
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
        return utf8;
    }
    std::pair<int, int> position() const {
        RECT frame{};
        GetWindowRect(window, &frame);
        return {frame.left, frame.top};
    }
    /// What the keyboard produces for the key: WM_KEYDOWN, and WM_CHAR for keys that type.
    void press(uint32_t code, bool control) {
        if (control) {
            PostMessageW(window, WM_CHAR, code & 0x1F, 1);
            return;
        }
        switch (code) {
        case CanvasEvent::kKeyEscape:
            PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 1);
            PostMessageW(window, WM_CHAR, 0x1B, 1);
            return;
        case CanvasEvent::kKeyLeft:
            PostMessageW(window, WM_KEYDOWN, VK_LEFT, 1);
            return;
        case CanvasEvent::kKeyRight:
            PostMessageW(window, WM_KEYDOWN, VK_RIGHT, 1);
            return;
        case CanvasEvent::kKeyF11:
            PostMessageW(window, WM_KEYDOWN, VK_F11, 1);
            return;
        default:
            break;
        }
        if (code >= 0x10000) {
            PostMessageW(window, WM_CHAR, 0xD800 + ((code - 0x10000) >> 10), 1);
            PostMessageW(window, WM_CHAR, 0xDC00 + ((code - 0x10000) & 0x3FF), 1);
        } else {
            PostMessageW(window, WM_CHAR, code, 1);
        }
    }
    /// Every key reaches the window procedure here; nobody else listens.
    int keysHeardByTheOtherListener() { return -1; }
    /// SetWindowPos sizes the window before it returns.
    bool resizesAtOnce() const { return true; }

private:
    HWND window = nullptr;
};

#else

int lastXError = 0;
int recordXError(Display*, XErrorEvent* event) {
    lastXError = event->error_code;
    return 0;
}

/// Another X client: it resizes and moves the window and sends key presses to it, and it selects
/// key presses on the window itself, as the plug-in does.
class OtherParty {
public:
    ~OtherParty() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
    bool open(void* handle, std::string& error) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            error = "the test cannot open a second X connection";
            return false;
        }
        window = static_cast<Window>(reinterpret_cast<uintptr_t>(handle));
        lastXError = 0;
        auto* previous = XSetErrorHandler(&recordXError);
        XSelectInput(display, window, KeyPressMask);
        XSync(display, False);
        XSetErrorHandler(previous);
        if (lastXError != 0) {
            error = "selecting key presses beside the host failed: X error " + std::to_string(lastXError);
            return false;
        }
        return true;
    }
    void resize(uint32_t width, uint32_t height) {
        XResizeWindow(display, window, width, height);
        XSync(display, False);
    }
    void move(int x, int y) {
        XMoveWindow(display, window, x, y);
        XSync(display, False);
    }
    /// The title as a window manager reads it (_NET_WM_NAME, UTF-8).
    std::string title() const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 256, False,
                               XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &remaining,
                               &data) == Success &&
            data != nullptr) {
            text.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
        return text;
    }
    std::pair<int, int> position() const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        return {attributes.x, attributes.y};
    }
    void press(uint32_t code, bool control) {
        KeySym symbol = static_cast<KeySym>(code);
        switch (code) {
        case CanvasEvent::kKeyEscape:
            symbol = XK_Escape;
            break;
        case CanvasEvent::kKeyLeft:
            symbol = XK_Left;
            break;
        case CanvasEvent::kKeyRight:
            symbol = XK_Right;
            break;
        case CanvasEvent::kKeyF11:
            symbol = XK_F11;
            break;
        case '\r':
            symbol = XK_Return;
            break;
        default:
            break;
        }
        XEvent event{};
        XKeyEvent& pressed = event.xkey;
        pressed.type = KeyPress;
        pressed.display = display;
        pressed.window = window;
        pressed.root = XDefaultRootWindow(display);
        pressed.keycode = XKeysymToKeycode(display, symbol);
        ASSERT_NE(pressed.keycode, 0u) << "no key for keysym " << symbol;
        if (XkbKeycodeToKeysym(display, static_cast<KeyCode>(pressed.keycode), 0, 0) != symbol) {
            pressed.state |= ShiftMask;
        }
        if (control) {
            pressed.state |= ControlMask;
        }
        pressed.same_screen = True;
        XSendEvent(display, window, False, KeyPressMask, &event);
        XSync(display, False);
    }
    /// Without a window manager the server applies each resize as it comes; with one, the manager
    /// applies them when it gets to them, and a quick pump may see a size in between.
    bool resizesAtOnce() const {
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None) {
            return true;
        }
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, XDefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type,
                           &format, &items, &after, &data);
        if (data != nullptr) {
            XFree(data);
        }
        return items == 0;
    }
    /// The key presses this client got as a listener of its own on the window.
    int keysHeardByTheOtherListener() {
        XSync(display, False);
        int count = 0;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            count += event.type == KeyPress ? 1 : 0;
        }
        return count;
    }

private:
    Display* display = nullptr;
    Window window = 0;
};

#endif

/// The sessions run windows of their own; the other tests open one here, with another party beside
/// it. One suite, so that the window tests run together (ctest runs them under Xvfb by this name).
class WindowCanvasTest : public testing::Test {
protected:
    /// Opens the 200x150 window; the test goes on only when neither skipped nor failed.
    void openWindow() {
        std::string error;
        canvas = WindowCanvas::create(200, 150, error);
        if (!canvas && error.rfind(kNoDisplay, 0) == 0) {
            GTEST_SKIP() << error;
        }
        ASSERT_TRUE(canvas) << error;
        ASSERT_TRUE(other.open(canvas->activationHandle(), error)) << error;
        ASSERT_EQ(canvas->width(), 200u);
        ASSERT_EQ(canvas->height(), 150u);
        ASSERT_TRUE(pumpAFewTimes(*canvas).empty());
    }
    bool windowOpen() {
        openWindow();
        return !IsSkipped() && !HasFatalFailure();
    }

    std::unique_ptr<WindowCanvas> canvas;
    OtherParty other;
};

struct PressedKey {
    uint32_t code;
    bool control;
    bool reported;
};

} // namespace

namespace DararizudHost {

bool operator==(const CanvasEvent& left, const CanvasEvent& right) {
    return left.kind == right.kind && left.width == right.width && left.height == right.height &&
           left.key == right.key;
}

void PrintTo(const CanvasEvent& event, std::ostream* out) {
    if (event.kind == CanvasEvent::Kind::Resized) {
        *out << "Resized " << event.width << "x" << event.height;
    } else {
        *out << "Key 0x" << std::hex << event.key << std::dec;
    }
}

} // namespace DararizudHost

TEST_F(WindowCanvasTest, ResizeAndFullScreenChangeTheWindowAndVactCarriesTheFullScreenBit) {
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

TEST_F(WindowCanvasTest, KeysTypedByTheHostReachThePluginAndTheSavedFrameShowsItsDrawing) {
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

TEST_F(WindowCanvasTest, WindowClosedByTheUserEndsTheSessionCleanlyBeforeTheNextCommand) {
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

TEST_F(WindowCanvasTest, ResizeByAnotherPartyIsReportedOnceWithTheLatestSize) {
    if (!windowOpen()) {
        return;
    }
    // A burst, as a window manager gives while the user drags the border.
    other.resize(230, 170);
    other.resize(260, 190);
    const std::vector<CanvasEvent> events = pumpUntil(*canvas, [](const std::vector<CanvasEvent>& got) {
        return !got.empty() && got.back() == resized(260, 190);
    });
    if (other.resizesAtOnce()) {
        EXPECT_EQ(events, std::vector<CanvasEvent>{resized(260, 190)});
    } else {
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), resized(260, 190));
    }
    EXPECT_EQ(canvas->width(), 260u);
    EXPECT_EQ(canvas->height(), 190u);
    EXPECT_TRUE(pumpAFewTimes(*canvas).empty());
}

TEST_F(WindowCanvasTest, CaptionIsTheWindowsTitleInUtf8) {
    if (!windowOpen()) {
        return;
    }
    canvas->setCaption("Dararizud: following Audacious \xE2\x80\x94 K\xC3\xB6ln");
    EXPECT_EQ(other.title(), "Dararizud: following Audacious \xE2\x80\x94 K\xC3\xB6ln");
    canvas->setCaption("Dararizud: waiting for an MPRIS player");
    EXPECT_EQ(other.title(), "Dararizud: waiting for an MPRIS player");
}

TEST_F(WindowCanvasTest, ResizeAskedForByTheHostAndMovesAreNoEvents) {
    if (!windowOpen()) {
        return;
    }
    std::string error;
    ASSERT_TRUE(canvas->resize(240, 180, error)) << error;
    other.move(30, 40);
    EXPECT_TRUE(pumpAFewTimes(*canvas).empty());
    EXPECT_EQ(canvas->width(), 240u);
    EXPECT_EQ(canvas->height(), 180u);
}

TEST_F(WindowCanvasTest, KeysPressedOnTheWindowComeBackInOrderAndAnotherListenerHearsThemToo) {
    if (!windowOpen()) {
        return;
    }
    const std::vector<PressedKey> pressed = {
        {'q', false, true},
        {'Q', false, true},
        {CanvasEvent::kKeyF11, false, true},
        {'\r', false, false}, // a control character: nothing the host acts on
        {'q', true, false},   // Control+Q is a shortcut, not typing
        {CanvasEvent::kKeyEscape, false, true},
        {CanvasEvent::kKeyLeft, false, true},
        {CanvasEvent::kKeyRight, false, true},
        {'~', false, true},
#ifdef _WIN32
        {0xE9, false, true},    // é
        {0x1F600, false, true}, // two UTF-16 units
#endif
    };
    std::vector<uint32_t> expected;
    for (const PressedKey& press : pressed) {
        other.press(press.code, press.control);
        if (press.reported) {
            expected.push_back(press.code);
        }
    }
    EXPECT_EQ(pumpUntil(*canvas,
                        [&](const std::vector<CanvasEvent>& got) { return got.size() >= expected.size(); }),
              keys(expected));
    EXPECT_TRUE(pumpAFewTimes(*canvas).empty());
    const int heard = other.keysHeardByTheOtherListener();
    if (heard >= 0) {
        EXPECT_EQ(heard, static_cast<int>(pressed.size()));
    }
}

TEST_F(WindowCanvasTest, LeavingFullScreenRestoresTheEarlierSizeAndPlaceAndBothChangesAreReported) {
    if (!windowOpen()) {
        return;
    }
    other.move(30, 40);
    const std::pair<int, int> place = other.position();
    std::string error;
    EXPECT_FALSE(canvas->isFullScreen());
    ASSERT_TRUE(canvas->setFullScreen(error)) << error;
    EXPECT_TRUE(canvas->isFullScreen());
    const uint32_t fullWidth = canvas->width();
    const uint32_t fullHeight = canvas->height();
    EXPECT_GT(fullWidth, 200u);
    EXPECT_GT(fullHeight, 150u);
    std::vector<CanvasEvent> events = canvas->takeEvents();
    std::vector<CanvasEvent> later = pumpAFewTimes(*canvas);
    events.insert(events.end(), later.begin(), later.end());
    EXPECT_EQ(events, std::vector<CanvasEvent>{resized(fullWidth, fullHeight)});

    ASSERT_TRUE(canvas->leaveFullScreen(error)) << error;
    EXPECT_FALSE(canvas->isFullScreen());
    EXPECT_EQ(canvas->width(), 200u);
    EXPECT_EQ(canvas->height(), 150u);
    events = canvas->takeEvents();
    later = pumpAFewTimes(*canvas);
    events.insert(events.end(), later.begin(), later.end());
    EXPECT_EQ(events, std::vector<CanvasEvent>{resized(200, 150)});
    EXPECT_EQ(other.position(), place);

    // Leaving again changes nothing.
    ASSERT_TRUE(canvas->leaveFullScreen(error)) << error;
    EXPECT_TRUE(pumpAFewTimes(*canvas).empty());
}
