// Windows: subclasses the host's window by replacing its window procedure. WM_CHAR goes to the
// handler first; everything else, and every character it does not consume, goes to the host.
#include "VisualWindowHook.h"

#include <windows.h>

namespace Vavavo {

namespace {

HWND hookedWindow = nullptr;
WNDPROC previousProcedure = nullptr;
VisualWindowHook::KeyHandler keyHandler = nullptr;

LRESULT CALLBACK hookProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR && keyHandler != nullptr && keyHandler(static_cast<uint32_t>(wParam))) {
        return 1;
    }
    return CallWindowProcW(previousProcedure, window, message, wParam, lParam);
}

} // namespace

bool VisualWindowHook::install(void* window, KeyHandler handler) {
    if (hookedWindow != nullptr) {
        return true;
    }
    HWND target = static_cast<HWND>(window);
    if (target == nullptr || !IsWindow(target)) {
        return false;
    }
    keyHandler = handler;
    previousProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&hookProcedure)));
    if (previousProcedure == nullptr) {
        keyHandler = nullptr;
        return false;
    }
    hookedWindow = target;
    return true;
}

void VisualWindowHook::remove() {
    if (hookedWindow == nullptr) {
        return;
    }
    if (IsWindow(hookedWindow)) {
        SetWindowLongPtrW(hookedWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProcedure));
    }
    hookedWindow = nullptr;
    previousProcedure = nullptr;
    keyHandler = nullptr;
}

bool VisualWindowHook::isInstalled() {
    return hookedWindow != nullptr;
}

void VisualWindowHook::processPendingKeys() {}

} // namespace Vavavo
