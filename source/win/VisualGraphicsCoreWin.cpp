// Windows rendering context: WGL on the host's window (its device context, a double-buffered RGBA
// pixel format with a 16-bit depth buffer) or, for a headless canvas, on a hidden window of the
// plug-in's own of the canvas size. Lends the device context (or the screen's) to the text code.
#include "VisualGraphicsCore.h"

#include "Tools/VisualErrorHandling.h"

#include <windows.h>

#include <GL/gl.h>

namespace Vavavo {

struct VisualGraphicsCore::PlatformState {
    HGLRC glContext = nullptr;
    HDC deviceContext = nullptr;
    /// The window whose device context is held: the host's, or the hidden one of a headless canvas.
    HWND drawableWindow = nullptr;
    bool ownsDrawableWindow = false;
};

namespace {

const char kHeadlessWindowClass[] = "DararizudHeadlessCanvas";

HINSTANCE pluginModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       kHeadlessWindowClass, &module);
    return module;
}

int atLeastOne(uint32_t pixels) {
    return pixels > 0 ? static_cast<int>(pixels) : 1;
}

/// A pop-up window that is never shown: its client area is the whole window.
HWND createHeadlessWindow(uint32_t width, uint32_t height) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = pluginModule();
    windowClass.lpszClassName = kHeadlessWindowClass;
    if (RegisterClassA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        VisualErrorHandling::writeLastError("RegisterClass");
        return nullptr;
    }
    HWND window = CreateWindowExA(0, kHeadlessWindowClass, "", WS_POPUP, 0, 0, atLeastOne(width),
                                  atLeastOne(height), nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        VisualErrorHandling::writeLastError("CreateWindowEx");
    }
    return window;
}

} // namespace

VisualGraphicsCore::VisualGraphicsCore() : platform(new PlatformState) {}

VisualGraphicsCore::~VisualGraphicsCore() {
    cleanup();
}

void VisualGraphicsCore::openDrawable() {
    PlatformState& state = *platform;
    if (headlessCanvas != nullptr) {
        state.drawableWindow = createHeadlessWindow(headlessCanvas->width, headlessCanvas->height);
        state.ownsDrawableWindow = state.drawableWindow != nullptr;
    } else {
        state.drawableWindow = static_cast<HWND>(window);
        state.ownsDrawableWindow = false;
    }
    if (state.drawableWindow != nullptr) {
        state.deviceContext = GetDC(state.drawableWindow);
    }
}

void VisualGraphicsCore::updateCanvasSize() {
    if (headlessCanvas != nullptr) {
        const uint32_t width = headlessCanvas->width;
        const uint32_t height = headlessCanvas->height;
        if (platform->ownsDrawableWindow &&
            !SetWindowPos(platform->drawableWindow, nullptr, 0, 0, atLeastOne(width), atLeastOne(height),
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
            VisualErrorHandling::writeLastError("SetWindowPos");
            return; // The canvas keeps the size of the drawable it still has.
        }
        if (platform->glContext != nullptr && (width != canvasSize.width || height != canvasSize.height)) {
            // The drawable of a hidden window may take its new size only at the next swap (Wine does
            // so); nobody sees what this swap shows.
            SwapBuffers(platform->deviceContext);
        }
        canvasSize.width = width;
        canvasSize.height = height;
        return;
    }
    canvasSize = PixelSize();
    RECT clientRect = {};
    if (window == nullptr || !GetClientRect(static_cast<HWND>(window), &clientRect)) {
        return;
    }
    canvasSize.width = static_cast<uint32_t>(clientRect.right - clientRect.left);
    canvasSize.height = static_cast<uint32_t>(clientRect.bottom - clientRect.top);
}

uint8_t VisualGraphicsCore::setupWGL() {
    PlatformState& state = *platform;
    // A context made before is replaced, not leaked.
    if (state.glContext != nullptr) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(state.glContext);
        state.glContext = nullptr;
    }

    // A headless canvas owns its hidden window: after a cleanup the next setup makes it anew.
    if (headlessCanvas != nullptr && state.deviceContext == nullptr) {
        openDrawable();
        updateCanvasSize();
    }

    PIXELFORMATDESCRIPTOR descriptor = {};
    descriptor.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 24;
    descriptor.cRedBits = 8;
    descriptor.cGreenBits = 8;
    descriptor.cBlueBits = 8;
    descriptor.cAlphaBits = 8;
    descriptor.cDepthBits = 16;
    descriptor.iLayerType = PFD_MAIN_PLANE;

    const int pixelFormat =
        state.deviceContext != nullptr ? ChoosePixelFormat(state.deviceContext, &descriptor) : 0;
    if (pixelFormat == 0) {
        VisualErrorHandling::writeLastError("err: setupWGL1");
        return 1;
    }
    if (!SetPixelFormat(state.deviceContext, pixelFormat, &descriptor)) {
        VisualErrorHandling::writeLastError("err: setupWGL2");
        return 2;
    }
    state.glContext = wglCreateContext(state.deviceContext);
    if (state.glContext == nullptr) {
        VisualErrorHandling::writeLastError("err: setupWGL3");
        return 3;
    }
    if (!wglMakeCurrent(state.deviceContext, state.glContext)) {
        VisualErrorHandling::writeLastError("err: setupWGL4");
        return 4;
    }
    return 0;
}

uint8_t VisualGraphicsCore::setCurrentContext() {
    if (!wglMakeCurrent(platform->deviceContext, platform->glContext)) {
        VisualErrorHandling::writeLastError("setCurrentContext");
        return 1;
    }
    return 0;
}

void VisualGraphicsCore::swapBuffers() {
    if (headlessCanvas != nullptr) {
        // The back buffer still holds the frame: read it before it is swapped away.
        deliverHeadlessFrame();
    }
    if (platform->deviceContext != nullptr) {
        SwapBuffers(platform->deviceContext);
    }
}

void VisualGraphicsCore::cleanup() {
    PlatformState& state = *platform;
    wglMakeCurrent(nullptr, nullptr);
    if (state.glContext != nullptr) {
        wglDeleteContext(state.glContext);
        state.glContext = nullptr;
    }
    if (state.deviceContext != nullptr) {
        ReleaseDC(state.drawableWindow, state.deviceContext);
        state.deviceContext = nullptr;
    }
    if (state.ownsDrawableWindow) {
        DestroyWindow(state.drawableWindow);
        // Classes of a library stay registered after it is unloaded unless it unregisters them.
        UnregisterClassA(kHeadlessWindowClass, pluginModule());
        state.ownsDrawableWindow = false;
    }
    state.drawableWindow = nullptr;
}

void* VisualGraphicsCore::getDeviceContext() {
    if (platform->deviceContext != nullptr) {
        return platform->deviceContext;
    }
    return GetDC(nullptr);
}

void VisualGraphicsCore::releaseDeviceContext(void* deviceContext) {
    if (deviceContext != nullptr && deviceContext != platform->deviceContext) {
        ReleaseDC(nullptr, static_cast<HDC>(deviceContext));
    }
}

void* VisualGraphicsCore::getNativeDisplay() const {
    return nullptr;
}

} // namespace Vavavo
