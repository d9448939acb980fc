// Linux: watches key presses on the host's X11 window through a display connection of its own
// (each client has its own event mask, so the host's selection is untouched). X11 cannot withhold
// a key from the window's owner: a consumed key still reaches the host. Keys are offered when the
// host's next message processes pending events; nothing runs on a thread of its own.
#include "VisualWindowHook.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Vavavo {

namespace {

Display* display = nullptr;
Window hookedWindow = 0;
VisualWindowHook::KeyHandler keyHandler = nullptr;
bool requestFailed = false;

// Xlib's default error handler ends the process; a window id that is gone must only fail the hook.
int recordError(Display*, XErrorEvent*) {
    requestFailed = true;
    return 0;
}

} // namespace

bool VisualWindowHook::install(void* window, KeyHandler handler) {
    if (hookedWindow != 0) {
        return true;
    }
    const Window target = static_cast<Window>(reinterpret_cast<uintptr_t>(window));
    if (target == 0) {
        return false;
    }
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    requestFailed = false;
    XErrorHandler previous = XSetErrorHandler(recordError);
    XSelectInput(display, target, KeyPressMask);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (requestFailed) {
        XCloseDisplay(display);
        display = nullptr;
        return false;
    }
    hookedWindow = target;
    keyHandler = handler;
    return true;
}

void VisualWindowHook::remove() {
    if (display != nullptr) {
        XCloseDisplay(display); // also drops this connection's event selection
    }
    display = nullptr;
    hookedWindow = 0;
    keyHandler = nullptr;
}

bool VisualWindowHook::isInstalled() {
    return hookedWindow != 0;
}

void VisualWindowHook::processPendingKeys() {
    if (display == nullptr) {
        return;
    }
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress || keyHandler == nullptr) {
            continue;
        }
        char text[8];
        KeySym symbol;
        const int count = XLookupString(&event.xkey, text, sizeof(text), &symbol, nullptr);
        for (int i = 0; i < count; ++i) {
            keyHandler(static_cast<unsigned char>(text[i]));
        }
    }
}

} // namespace Vavavo
