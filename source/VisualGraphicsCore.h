#pragma once

#include "PixelSize.h"
#include "VisualHostProtocol.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vavavo {

/// The connection between the plug-in and the canvas the host hands over: the window (or a headless
/// canvas), the drawable on it, the OpenGL context and the canvas size in pixels. Only the graphics
/// facade uses it; the text code borrows its device context. Render thread only.
/// Windows draws with WGL on the host's window (headless: a hidden window of its own); Linux draws
/// with EGL on the host's X11 window (headless: a pbuffer of the surfaceless platform).
class VisualGraphicsCore {
public:
    static VisualGraphicsCore* getInstance();
    static void dispose();

    /// Takes the host's window (Windows: HWND; Linux: X11 window id cast to a pointer), opens its
    /// drawable (device context or display connection) and measures it. Releases a context held before.
    void setWindow(void* windowHandle);
    /// Draws off screen into a canvas the host keeps alive; every presented frame goes to its frameProc.
    void setHeadlessCanvas(VisualHeadlessCanvas* canvas);
    /// The host's window; null for a headless canvas.
    void* getWindow() const { return window; }
    VisualHeadlessCanvas* getHeadlessCanvas() const { return headlessCanvas; }
    bool isHeadless() const { return headlessCanvas != nullptr; }

    /// Measures the canvas again (the window's client area, or the headless canvas's width and height,
    /// resizing the off-screen drawable to it).
    void updateCanvasSize();
    /// The last measured size; 0 x 0 for an empty client area.
    PixelSize getCanvasSize() const { return canvasSize; }

    /// Runs setupWGL and reports a failure; true on success.
    bool setupContext();
    /// Pixel format (config), drawable, context, current: 0 on success, else the number of the step
    /// that failed (1 format, 2 format not set / surface not created, 3 context, 4 not made current).
    uint8_t setupWGL();
    /// 0 on success, 1 on failure (reported).
    uint8_t setCurrentContext();
    /// Presents the frame; a headless canvas receives its pixels first.
    void swapBuffers();
    /// Releases the context and the drawable; the window and the canvas size stay. Idempotent.
    void cleanup();

    /// Windows: the window's device context, else one of the whole screen (give it back with
    /// releaseDeviceContext). Linux: null (text measuring needs none).
    void* getDeviceContext();
    void releaseDeviceContext(void* deviceContext);

    /// Linux window: the X11 Display* of the plug-in's own connection (for the key watcher); null
    /// otherwise.
    void* getNativeDisplay() const;

    VisualGraphicsCore(const VisualGraphicsCore&) = delete;
    VisualGraphicsCore& operator=(const VisualGraphicsCore&) = delete;

private:
    struct PlatformState;

    VisualGraphicsCore();
    ~VisualGraphicsCore();

    /// Reads the frame back and hands it to the headless canvas's frameProc.
    void deliverHeadlessFrame();
    /// Platform part of setWindow / setHeadlessCanvas: opens the drawable.
    void openDrawable();

    void* window = nullptr;
    VisualHeadlessCanvas* headlessCanvas = nullptr;
    PixelSize canvasSize;
    std::unique_ptr<PlatformState> platform;
    /// Kept between frames: read-back costs no allocation unless the canvas changes size.
    std::vector<uint8_t> framePixels;
};

} // namespace Vavavo
