// Linux: the fake plug-in opens an X connection of its own, selects key presses on the host's
// window and fills it with XFillRectangle. TrueColor visuals only; no redraw on expose.
#include "FakeWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace {

Display* display = nullptr;
Window window = 0;

unsigned long scaled(uint8_t value, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    const unsigned long largest = mask >> shift;
    return ((value * largest + 127) / 255) << shift;
}

} // namespace

bool FakeWindow::attach(void* handle, std::string& error) {
    detach();
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        error = "no X display";
        return false;
    }
    window = static_cast<Window>(reinterpret_cast<uintptr_t>(handle));
    XSelectInput(display, window, KeyPressMask);
    XSync(display, False);
    return true;
}

void FakeWindow::detach() {
    if (display != nullptr) {
        XCloseDisplay(display);
    }
    display = nullptr;
    window = 0;
}

bool FakeWindow::isAttached() {
    return display != nullptr;
}

void FakeWindow::fill(uint8_t red, uint8_t green, uint8_t blue) {
    XWindowAttributes attributes;
    if (display == nullptr || !XGetWindowAttributes(display, window, &attributes)) {
        return;
    }
    const Visual* visual = attributes.visual;
    GC context = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, context,
                   scaled(red, visual->red_mask) | scaled(green, visual->green_mask) |
                       scaled(blue, visual->blue_mask));
    XFillRectangle(display, window, context, 0, 0, static_cast<unsigned>(attributes.width),
                   static_cast<unsigned>(attributes.height));
    XFreeGC(display, context);
    XSync(display, False);
}

void FakeWindow::requestClose() {
    if (display == nullptr) {
        return;
    }
    // What a window manager sends; with no event mask it goes to the window's creator, the host.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

std::string FakeWindow::takeTypedText() {
    std::string text;
    if (display != nullptr) {
        // A round trip: every key the host sent before this message is in our queue once it returns.
        XSync(display, False);
    }
    while (display != nullptr && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress) {
            char buffer[8];
            const int length = XLookupString(&event.xkey, buffer, sizeof(buffer), nullptr, nullptr);
            text.append(buffer, static_cast<size_t>(length > 0 ? length : 0));
        }
    }
    return text;
}
