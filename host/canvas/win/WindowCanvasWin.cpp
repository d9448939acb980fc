// Windows: the canvas is a Win32 window of the host's own class; the plug-in gets its HWND.
// Does: show, resize the client area, full screen both ways (a popup over the monitor, then the style
// and rectangle of before), WM_CLOSE, keys as posted WM_CHAR, frames by BitBlt of the client area
// (Wine reads OpenGL frames this way); reports resizes by others (WM_SIZE) and keys (WM_CHAR and
// WM_KEYDOWN) that reach its procedure. Does not: draw (black background), or read what desktop
// composition keeps off the device context (black).
#include "canvas/WindowCanvas.h"

#include "canvas/CanvasEventQueue.h"

#include <windows.h>

#include <algorithm>

namespace DararizudHost {

namespace {

constexpr const wchar_t* kWindowClass = L"DararizudHostCanvas";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

/// The host's code for a key that has no character, or 0.
uint32_t keyOfVirtualKey(WPARAM virtualKey) {
    switch (virtualKey) {
    case VK_ESCAPE:
        return CanvasEvent::kKeyEscape;
    case VK_LEFT:
        return CanvasEvent::kKeyLeft;
    case VK_RIGHT:
        return CanvasEvent::kKeyRight;
    case VK_F11:
        return CanvasEvent::kKeyF11;
    default:
        return 0;
    }
}

} // namespace

struct WindowCanvas::Impl {
    HWND window = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    bool closed = false;

    CanvasEventQueue events;
    WCHAR pendingHighSurrogate = 0;

    bool fullScreen = false;
    LONG_PTR savedStyle = 0;
    RECT savedRect{};

    ~Impl() {
        if (window != nullptr) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
    }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr) {
            switch (message) {
            case WM_CLOSE:
                // The session decides when the window goes: after the plug-in has let go of it.
                self->closed = true;
                return 0;
            case WM_SIZE:
                // A minimised window keeps the size it will come back with.
                if (wParam != SIZE_MINIMIZED) {
                    self->width = LOWORD(lParam);
                    self->height = HIWORD(lParam);
                }
                break;
            case WM_KEYDOWN:
                if (const uint32_t key = keyOfVirtualKey(wParam)) {
                    self->pushKey(key);
                }
                break;
            case WM_CHAR:
                self->takeCharacter(static_cast<WCHAR>(wParam));
                break;
            default:
                break;
            }
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void pushKey(uint32_t key) { events.pushKey(key); }

    /// A UTF-16 unit of WM_CHAR: characters past U+FFFF come as two. Control characters are left
    /// out; Escape among them comes through WM_KEYDOWN.
    void takeCharacter(WCHAR unit) {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            pendingHighSurrogate = unit;
            return;
        }
        const WCHAR high = pendingHighSurrogate;
        pendingHighSurrogate = 0;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (high != 0) {
                pushKey(0x10000 + ((high - 0xD800u) << 10) + (unit - 0xDC00u));
            }
            return;
        }
        if (unit >= 0x20 && !(unit >= 0x7F && unit < 0xA0)) {
            pushKey(unit);
        }
    }

    void pumpMessages() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    void readClientSize() {
        RECT client;
        if (GetClientRect(window, &client)) {
            width = static_cast<uint32_t>(client.right - client.left);
            height = static_cast<uint32_t>(client.bottom - client.top);
        }
    }
};

WindowCanvas::WindowCanvas(std::unique_ptr<Impl> implementation) : impl(std::move(implementation)) {}
WindowCanvas::~WindowCanvas() = default;

std::unique_ptr<WindowCanvas> WindowCanvas::create(uint32_t width, uint32_t height, std::string& error) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    if (!GetClassInfoExW(instance, kWindowClass, &windowClass)) {
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &Impl::windowProcedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = kWindowClass;
        if (!RegisterClassExW(&windowClass)) {
            error = "cannot register the window class: error " + std::to_string(GetLastError());
            return nullptr;
        }
    }
    RECT frame = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    AdjustWindowRect(&frame, kWindowStyle, FALSE);
    auto impl = std::make_unique<Impl>();
    impl->window = CreateWindowExW(0, kWindowClass, L"Dararizud", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                   frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                   instance, impl.get());
    if (impl->window == nullptr) {
        error = "cannot create the window: error " + std::to_string(GetLastError());
        return nullptr;
    }
    ShowWindow(impl->window, SW_SHOW);
    UpdateWindow(impl->window);
    std::unique_ptr<WindowCanvas> canvas(new WindowCanvas(std::move(impl)));
    canvas->impl->pumpMessages();
    canvas->impl->readClientSize();
    canvas->impl->events.acceptSize(canvas->impl->width, canvas->impl->height);
    return canvas;
}

void* WindowCanvas::activationHandle() {
    return impl->window;
}

uint32_t WindowCanvas::width() const {
    return impl->width;
}

uint32_t WindowCanvas::height() const {
    return impl->height;
}

bool WindowCanvas::resize(uint32_t width, uint32_t height, std::string& error) {
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(impl->window, GWL_STYLE));
    RECT frame = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    AdjustWindowRect(&frame, style, FALSE);
    if (!SetWindowPos(impl->window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
        error = "cannot resize the window: error " + std::to_string(GetLastError());
        return false;
    }
    impl->pumpMessages();
    impl->readClientSize();
    // The host asked for this size; it needs no news of it.
    impl->events.acceptSize(impl->width, impl->height);
    return true;
}

bool WindowCanvas::setFullScreen(std::string& error) {
    if (impl->fullScreen) {
        return true;
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(impl->window, MONITOR_DEFAULTTONEAREST), &monitor)) {
        error = "cannot find the window's monitor";
        return false;
    }
    if (IsIconic(impl->window)) {
        // A minimised window's rectangle is off screen; the one to come back to is the restored one.
        ShowWindow(impl->window, SW_RESTORE);
    }
    impl->savedStyle = GetWindowLongPtrW(impl->window, GWL_STYLE);
    GetWindowRect(impl->window, &impl->savedRect);
    // The style changes while the window stays shown (SWP_FRAMECHANGED applies it): hiding it would
    // flash on Windows and wait two seconds for the unmap under Wine without a window manager.
    const LONG_PTR shown = impl->savedStyle & static_cast<LONG_PTR>(WS_VISIBLE);
    SetWindowLongPtrW(impl->window, GWL_STYLE, shown | WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
    const RECT& area = monitor.rcMonitor;
    SetWindowPos(impl->window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    impl->pumpMessages();
    impl->readClientSize();
    impl->fullScreen = true;
    // The user asked through the host, and the host tells the plug-in of the new size.
    impl->events.reportSize(impl->width, impl->height);
    return true;
}

bool WindowCanvas::leaveFullScreen(std::string& error) {
    if (!impl->fullScreen) {
        return true;
    }
    SetWindowLongPtrW(impl->window, GWL_STYLE, impl->savedStyle);
    const RECT& rect = impl->savedRect;
    const bool placed = SetWindowPos(impl->window, HWND_TOP, rect.left, rect.top, rect.right - rect.left,
                                     rect.bottom - rect.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW) != 0;
    const DWORD failure = placed ? 0 : GetLastError();
    impl->pumpMessages();
    impl->readClientSize();
    impl->fullScreen = false;
    impl->events.reportSize(impl->width, impl->height);
    if (!placed) {
        error = "cannot bring the window back from full screen: error " + std::to_string(failure);
        return false;
    }
    return true;
}

bool WindowCanvas::isFullScreen() const {
    return impl->fullScreen;
}

std::vector<CanvasEvent> WindowCanvas::takeEvents() {
    return impl->events.take();
}

void WindowCanvas::pumpEvents() {
    impl->pumpMessages();
    impl->events.settle(impl->width, impl->height);
}

bool WindowCanvas::closeRequested() const {
    return impl->closed;
}

bool WindowCanvas::isShown() const {
    return impl->window != nullptr && IsWindowVisible(impl->window) && !IsIconic(impl->window);
}

void WindowCanvas::setCaption(const std::string& caption) {
    if (impl->window == nullptr) {
        return;
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, caption.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        return;
    }
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, caption.c_str(), -1, text.data(), length);
    SetWindowTextW(impl->window, text.c_str());
}

bool WindowCanvas::sendKey(uint32_t character, std::string& error) {
    // Characters past the basic plane arrive as two WM_CHAR messages, as typed ones do.
    bool posted = true;
    if (character >= 0x10000) {
        const uint32_t value = character - 0x10000;
        posted = PostMessageW(impl->window, WM_CHAR, 0xD800 + (value >> 10), 1) &&
                 PostMessageW(impl->window, WM_CHAR, 0xDC00 + (value & 0x3FF), 1);
    } else {
        posted = PostMessageW(impl->window, WM_CHAR, character, 1);
    }
    if (!posted) {
        error = "cannot post the key to the window: error " + std::to_string(GetLastError());
        return false;
    }
    impl->pumpMessages();
    return true;
}

bool WindowCanvas::readPicture(std::vector<uint8_t>& bytes) {
    // The frame as the host saves it: a BitBlt of the client area, a few milliseconds at most.
    HostFrame frame;
    std::string ignored;
    if (!captureFrame(frame, ignored)) {
        return false;
    }
    bytes.swap(frame.pixels);
    return true;
}

uint64_t WindowCanvas::framesReceived() const {
    return 0; // GDI tells nobody when another client's OpenGL frame reaches the window
}

bool WindowCanvas::captureFrame(HostFrame& frame, std::string& error) {
    impl->pumpMessages();
    const int width = static_cast<int>(impl->width);
    const int height = static_cast<int>(impl->height);
    if (width <= 0 || height <= 0) {
        error = "the window has no client area";
        return false;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC windowContext = GetDC(impl->window);
    HDC memoryContext = CreateCompatibleDC(windowContext);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(windowContext, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (memoryContext != nullptr && bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(memoryContext, bitmap);
        copied = BitBlt(memoryContext, 0, 0, width, height, windowContext, 0, 0, SRCCOPY) != 0;
        GdiFlush();
        if (copied) {
            frame.width = impl->width;
            frame.height = impl->height;
            frame.pixels.resize(size_t(width) * height * 4);
            const auto* in = static_cast<const uint8_t*>(bits);
            for (size_t i = 0, n = size_t(width) * height; i < n; ++i) {
                frame.pixels[i * 4 + 0] = in[i * 4 + 2];
                frame.pixels[i * 4 + 1] = in[i * 4 + 1];
                frame.pixels[i * 4 + 2] = in[i * 4 + 0];
                frame.pixels[i * 4 + 3] = 255;
            }
        }
        SelectObject(memoryContext, previous);
    }
    if (bitmap != nullptr) {
        DeleteObject(bitmap);
    }
    if (memoryContext != nullptr) {
        DeleteDC(memoryContext);
    }
    ReleaseDC(impl->window, windowContext);
    if (!copied) {
        error = "cannot read the window's pixels: error " + std::to_string(GetLastError());
        return false;
    }
    return true;
}

} // namespace DararizudHost
