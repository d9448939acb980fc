// Linux: the canvas is an X11 window on $DISPLAY, made with Xlib; the plug-in gets its XID.
// Does: map (waiting for MapNotify), resize, full screen both ways (_NET_WM_STATE_FULLSCREEN, or the
// screen's size and back when no window manager runs), WM_DELETE_WINDOW, keys through XSendEvent,
// frames by XGetImage; reports resizes by others and key presses (Latin-1 and Unicode keysyms);
// counts the frames that reach the window (DAMAGE, one report per drawing request).
// Does not: draw (the background stays black until the plug-in draws), input methods or compose
// sequences, characters of legacy non-Latin keysyms, other screens.
#include "canvas/WindowCanvas.h"

#include "canvas/CanvasEventQueue.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace DararizudHost {

namespace {

constexpr auto kMapTimeout = std::chrono::milliseconds(5000);
constexpr auto kConfigureTimeout = std::chrono::milliseconds(1000);

// Xlib's error handler is process-wide; it is replaced only around a request that may fail.
int lastXError = 0;
int recordXError(Display*, XErrorEvent* event) {
    lastXError = event->error_code;
    return 0;
}

struct ChannelMask {
    int shift = 0;
    int bits = 0;
    explicit ChannelMask(unsigned long mask) {
        if (mask == 0) {
            return;
        }
        while ((mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1) {
            mask >>= 1;
            ++bits;
        }
    }
    uint8_t read(unsigned long pixel) const {
        if (bits == 0) {
            return 0;
        }
        const unsigned long value = (pixel >> shift) & ((1ul << bits) - 1);
        return static_cast<uint8_t>(bits >= 8 ? value >> (bits - 8) : value * 255 / ((1ul << bits) - 1));
    }
};

KeySym keySymFor(uint32_t character) {
    switch (character) {
    case '\n':
    case '\r':
        return XK_Return;
    case '\t':
        return XK_Tab;
    case '\b':
        return XK_BackSpace;
    case 0x1B:
        return XK_Escape;
    case CanvasEvent::kKeyLeft:
        return XK_Left;
    case CanvasEvent::kKeyRight:
        return XK_Right;
    default:
        // Latin-1 characters are their own keysyms; the rest are Unicode keysyms.
        return character < 0x100 ? static_cast<KeySym>(character)
                                 : static_cast<KeySym>(0x01000000 | character);
    }
}

/// The Unicode character a keysym types: Latin-1 keysyms are their own code, Unicode keysyms carry
/// it; 0 for keys that type none and for control characters.
uint32_t characterOf(KeySym symbol) {
    if ((symbol >= 0x20 && symbol <= 0x7E) || (symbol >= 0xA0 && symbol <= 0xFF)) {
        return static_cast<uint32_t>(symbol);
    }
    if (symbol >= XK_KP_0 && symbol <= XK_KP_9) {
        return static_cast<uint32_t>('0' + (symbol - XK_KP_0));
    }
    switch (symbol) {
    case XK_KP_Space:
        return ' ';
    case XK_KP_Equal:
        return '=';
    case XK_KP_Multiply:
        return '*';
    case XK_KP_Add:
        return '+';
    case XK_KP_Separator:
        return ',';
    case XK_KP_Subtract:
        return '-';
    case XK_KP_Decimal:
        return '.';
    case XK_KP_Divide:
        return '/';
    case XK_EuroSign:
        return 0x20AC;
    default:
        break;
    }
    if ((symbol & 0xFF000000ul) == 0x01000000ul) {
        const auto code = static_cast<uint32_t>(symbol & 0x00FFFFFFul);
        const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
        const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
        if (!control && !surrogate && code <= 0x10FFFF) {
            return code;
        }
    }
    return 0;
}

/// The host's code for a key press: one of CanvasEvent's keys, a character, or 0 for a key the host
/// has no use for. Keys held with Control or Alt are shortcuts of the system's, not typing.
uint32_t keyOf(XKeyEvent& event) {
    char buffer[16];
    KeySym symbol = NoSymbol;
    const int length = XLookupString(&event, buffer, sizeof(buffer), &symbol, nullptr);
    if ((event.state & Mod1Mask) != 0) {
        return 0;
    }
    switch (symbol) {
    case XK_Escape:
        return CanvasEvent::kKeyEscape;
    case XK_Left:
    case XK_KP_Left:
        return CanvasEvent::kKeyLeft;
    case XK_Right:
    case XK_KP_Right:
        return CanvasEvent::kKeyRight;
    case XK_F11:
        return CanvasEvent::kKeyF11;
    case XF86XK_AudioRaiseVolume:
        return CanvasEvent::kKeyVolumeUp;
    case XF86XK_AudioLowerVolume:
        return CanvasEvent::kKeyVolumeDown;
    default:
        break;
    }
    if ((event.state & ControlMask) != 0) {
        return 0;
    }
    const uint32_t character = characterOf(symbol);
    if (character != 0) {
        return character;
    }
    // A keysym of its own that the keyboard map turns into plain ASCII.
    if (length == 1 && buffer[0] >= 0x20 && buffer[0] < 0x7F) {
        return static_cast<uint32_t>(buffer[0]);
    }
    return 0;
}

} // namespace

struct WindowCanvas::Impl {
    Display* display = nullptr;
    Window window = 0;
    Atom protocols = 0;
    Atom deleteWindow = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool closed = false;
    bool mapped = true; // window managers unmap an iconified window

    CanvasEventQueue events;

    // Drawing into the window, whoever draws: each finished request (a frame put by the plug-in's
    // swap) is one report. None where the server lacks the extension.
    Damage damage = 0;
    int damageEvent = 0;
    uint64_t framesPresented = 0;

    bool fullScreen = false;
    bool fullScreenByWindowManager = false;
    int savedX = 0;
    int savedY = 0;
    uint32_t savedWidth = 0;
    uint32_t savedHeight = 0;

    ~Impl() {
        if (display != nullptr) {
            if (damage != 0) {
                XDamageDestroy(display, damage);
            }
            if (window != 0) {
                XDestroyWindow(display, window);
            }
            XCloseDisplay(display);
        }
    }

    void handle(const XEvent& event) {
        if (damage != 0 && event.type == damageEvent + XDamageNotify) {
            // A request that damages several rectangles reports each; the last says no more follow.
            if (!reinterpret_cast<const XDamageNotifyEvent&>(event).more) {
                ++framesPresented;
            }
            return;
        }
        if (event.xany.window != window) {
            return;
        }
        switch (event.type) {
        case ConfigureNotify:
            width = static_cast<uint32_t>(event.xconfigure.width);
            height = static_cast<uint32_t>(event.xconfigure.height);
            break;
        case ClientMessage:
            if (event.xclient.message_type == protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
                closed = true;
            }
            break;
        case DestroyNotify:
            closed = true;
            break;
        case MapNotify:
            mapped = true;
            break;
        case UnmapNotify:
            mapped = false;
            break;
        case KeyPress: {
            XKeyEvent key = event.xkey;
            const uint32_t code = keyOf(key);
            if (code != 0) {
                events.pushKey(code);
            }
            break;
        }
        default:
            break;
        }
    }

    /// Handles events until one of the type arrives for the window, or the time runs out.
    template <typename Predicate> bool waitFor(Predicate matches, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                handle(event);
                if (event.xany.window == window && matches(event)) {
                    return true;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd descriptor{XConnectionNumber(display), POLLIN, 0};
            poll(&descriptor, 1, static_cast<int>(left.count() < 10 ? left.count() : 10));
        }
    }

    /// Waits until the window has the size, and reads the size it has then. A window manager may still have
    /// older configure events of the window on their way, so the size is confirmed with the server each time.
    bool waitForSize(uint32_t expectedWidth, uint32_t expectedHeight) {
        const auto deadline = std::chrono::steady_clock::now() + kConfigureTimeout;
        while (true) {
            readGeometry();
            if (width == expectedWidth && height == expectedHeight) {
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 ||
                !waitFor(
                    [&](const XEvent& event) {
                        return event.type == ConfigureNotify &&
                               static_cast<uint32_t>(event.xconfigure.width) == expectedWidth &&
                               static_cast<uint32_t>(event.xconfigure.height) == expectedHeight;
                    },
                    left)) {
                readGeometry();
                return false;
            }
        }
    }

    void sendWindowManagerState(bool add) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = add ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
        event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
        event.xclient.data.l[3] = 1; // from a normal application
        XSendEvent(display, XDefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }

    void readGeometry() {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes)) {
            width = static_cast<uint32_t>(attributes.width);
            height = static_cast<uint32_t>(attributes.height);
        }
    }

    bool hasWindowManager() const {
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None) {
            return false;
        }
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const int result = XGetWindowProperty(display, XDefaultRootWindow(display), check, 0, 1, False,
                                              XA_WINDOW, &type, &format, &items, &after, &data);
        if (data != nullptr) {
            XFree(data);
        }
        return result == Success && type == XA_WINDOW && items == 1;
    }
};

WindowCanvas::WindowCanvas(std::unique_ptr<Impl> implementation) : impl(std::move(implementation)) {}
WindowCanvas::~WindowCanvas() = default;

std::unique_ptr<WindowCanvas> WindowCanvas::create(uint32_t width, uint32_t height, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->display = XOpenDisplay(nullptr);
    if (impl->display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        error = std::string("cannot open the X display '") + (name ? name : "") +
                "' (a window needs an X server: set DISPLAY, or draw headless with --headless)";
        return nullptr;
    }
    Display* display = impl->display;
    const int screen = XDefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = XBlackPixel(display, screen);
    // Key presses may be selected by several clients: the plug-in selects them too, on a connection
    // of its own, and both get each key.
    attributes.event_mask = StructureNotifyMask | KeyPressMask;
    impl->window =
        XCreateWindow(display, XRootWindow(display, screen), 0, 0, width, height, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    impl->width = width;
    impl->height = height;
    XStoreName(display, impl->window, "Dararizud");
    impl->protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    impl->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, impl->window, &impl->deleteWindow, 1);
    XMapWindow(display, impl->window);
    XFlush(display);
    if (!impl->waitFor([](const XEvent& event) { return event.type == MapNotify; }, kMapTimeout)) {
        error = "the X window was not mapped within 5 s";
        return nullptr;
    }
    XSync(display, False);
    impl->readGeometry();
    impl->events.acceptSize(impl->width, impl->height);
    int damageError = 0;
    if (XDamageQueryExtension(display, &impl->damageEvent, &damageError)) {
        impl->damage = XDamageCreate(display, impl->window, XDamageReportRawRectangles);
        XSync(display, False);
        impl->framesPresented = 0; // the background of the mapping is no frame
    }
    return std::unique_ptr<WindowCanvas>(new WindowCanvas(std::move(impl)));
}

void* WindowCanvas::activationHandle() {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(impl->window));
}

uint32_t WindowCanvas::width() const {
    return impl->width;
}

uint32_t WindowCanvas::height() const {
    return impl->height;
}

bool WindowCanvas::resize(uint32_t width, uint32_t height, std::string&) {
    XResizeWindow(impl->display, impl->window, width, height);
    XSync(impl->display, False);
    impl->waitForSize(width, height);
    // The host asked for this size; it needs no news of it.
    impl->events.acceptSize(impl->width, impl->height);
    return true;
}

bool WindowCanvas::setFullScreen(std::string&) {
    if (impl->fullScreen) {
        return true;
    }
    Display* display = impl->display;
    const uint32_t screenWidth = static_cast<uint32_t>(XDisplayWidth(display, XDefaultScreen(display)));
    const uint32_t screenHeight = static_cast<uint32_t>(XDisplayHeight(display, XDefaultScreen(display)));
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, impl->window, &attributes)) {
        impl->savedX = attributes.x;
        impl->savedY = attributes.y;
    }
    impl->savedWidth = impl->width;
    impl->savedHeight = impl->height;
    impl->fullScreenByWindowManager = impl->hasWindowManager();
    if (impl->fullScreenByWindowManager) {
        // The window manager keeps the earlier size and place, and gives them back on leaving.
        impl->sendWindowManagerState(true);
    } else {
        // Nobody to honour the hint: cover the screen ourselves.
        XMoveResizeWindow(display, impl->window, 0, 0, screenWidth, screenHeight);
        XRaiseWindow(display, impl->window);
    }
    XSync(display, False);
    impl->waitForSize(screenWidth, screenHeight);
    impl->fullScreen = true;
    // The user asked through the host, and the host tells the plug-in of the new size.
    impl->events.reportSize(impl->width, impl->height);
    return true;
}

bool WindowCanvas::leaveFullScreen(std::string&) {
    if (!impl->fullScreen) {
        return true;
    }
    Display* display = impl->display;
    if (impl->fullScreenByWindowManager) {
        impl->sendWindowManagerState(false);
    } else {
        XMoveResizeWindow(display, impl->window, impl->savedX, impl->savedY, impl->savedWidth,
                          impl->savedHeight);
    }
    XSync(display, False);
    impl->waitForSize(impl->savedWidth, impl->savedHeight);
    impl->fullScreen = false;
    impl->events.reportSize(impl->width, impl->height);
    return true;
}

bool WindowCanvas::isFullScreen() const {
    return impl->fullScreen;
}

std::vector<CanvasEvent> WindowCanvas::takeEvents() {
    return impl->events.take();
}

void WindowCanvas::pumpEvents() {
    while (XPending(impl->display) > 0) {
        XEvent event;
        XNextEvent(impl->display, &event);
        impl->handle(event);
    }
    impl->events.settle(impl->width, impl->height);
}

uint64_t WindowCanvas::framesReceived() const {
    // Whatever the server has drawn so far has been reported once this round trip returns.
    XSync(impl->display, False);
    while (XPending(impl->display) > 0) {
        XEvent event;
        XNextEvent(impl->display, &event);
        impl->handle(event);
    }
    return impl->framesPresented;
}

bool WindowCanvas::closeRequested() const {
    return impl->closed;
}

bool WindowCanvas::isShown() const {
    return impl->mapped && !impl->closed;
}

void WindowCanvas::setCaption(const std::string& caption) {
    Display* display = impl->display;
    // _NET_WM_NAME carries UTF-8 for window managers; WM_NAME keeps older ones informed.
    XChangeProperty(display, impl->window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption.data()), static_cast<int>(caption.size()));
    XStoreName(display, impl->window, caption.c_str());
    XFlush(display);
}

bool WindowCanvas::sendKey(uint32_t character, std::string& error) {
    Display* display = impl->display;
    const KeySym symbol = keySymFor(character);
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0) {
        char name[16];
        std::snprintf(name, sizeof(name), "U+%04X", static_cast<unsigned>(character));
        error = std::string("the X server's keyboard map has no key for ") + name;
        return false;
    }
    unsigned int state = 0;
    if (XkbKeycodeToKeysym(display, code, 0, 0) != symbol &&
        XkbKeycodeToKeysym(display, code, 0, 1) == symbol) {
        state = ShiftMask;
    }
    XEvent event{};
    XKeyEvent& key = event.xkey;
    key.display = display;
    key.window = impl->window;
    key.root = XDefaultRootWindow(display);
    key.subwindow = None;
    key.time = CurrentTime;
    key.x = key.y = key.x_root = key.y_root = 1;
    key.state = state;
    key.keycode = code;
    key.same_screen = True;
    // The plug-in selects key events on the window with a connection of its own: send to every
    // client that did, not to the window's creator.
    key.type = KeyPress;
    XSendEvent(display, impl->window, False, KeyPressMask, &event);
    key.type = KeyRelease;
    XSendEvent(display, impl->window, False, KeyReleaseMask, &event);
    XSync(display, False);
    return true;
}

bool WindowCanvas::readPicture(std::vector<uint8_t>& bytes) {
    Display* display = impl->display;
    XSync(display, False);
    lastXError = 0;
    auto* previous = XSetErrorHandler(&recordXError);
    XImage* image = XGetImage(display, impl->window, 0, 0, impl->width, impl->height, AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    const bool read = image != nullptr && lastXError == 0;
    if (read) {
        // The server's own bytes: no conversion is needed to compare two pictures.
        const auto* data = reinterpret_cast<const uint8_t*>(image->data);
        bytes.assign(data, data + size_t(image->bytes_per_line) * size_t(image->height));
    }
    if (image != nullptr) {
        XDestroyImage(image);
    }
    return read;
}

bool WindowCanvas::captureFrame(HostFrame& frame, std::string& error) {
    Display* display = impl->display;
    XSync(display, False);
    lastXError = 0;
    auto* previous = XSetErrorHandler(&recordXError);
    XImage* image = XGetImage(display, impl->window, 0, 0, impl->width, impl->height, AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (image == nullptr || lastXError != 0) {
        if (image != nullptr) {
            XDestroyImage(image);
        }
        error = "cannot read the window's pixels (X error " + std::to_string(lastXError) +
                "; is the window on screen?)";
        return false;
    }
    const ChannelMask red(image->red_mask);
    const ChannelMask green(image->green_mask);
    const ChannelMask blue(image->blue_mask);
    frame.width = static_cast<uint32_t>(image->width);
    frame.height = static_cast<uint32_t>(image->height);
    frame.pixels.resize(size_t(frame.width) * frame.height * 4);
    uint8_t* out = frame.pixels.data();
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            *out++ = red.read(pixel);
            *out++ = green.read(pixel);
            *out++ = blue.read(pixel);
            *out++ = 255;
        }
    }
    XDestroyImage(image);
    return true;
}

} // namespace DararizudHost
