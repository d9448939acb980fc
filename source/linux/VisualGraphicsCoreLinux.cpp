// Linux rendering context: EGL with desktop OpenGL (compatibility profile) on the host's X11 window,
// through a display connection of the plug-in's own, or on a pbuffer of Mesa's surfaceless platform for a
// headless canvas. X errors on the plug-in's connection are caught and logged, never fatal.
// No device context: text measuring on Linux does not need one.
#include "VisualGraphicsCore.h"

#include "Tools/VisualErrorHandling.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>

namespace Vavavo {

struct VisualGraphicsCore::PlatformState {
    Display* xDisplay = nullptr;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    uint32_t surfaceWidth = 0;
    uint32_t surfaceHeight = 0;
};

namespace {

const char* eglErrorText(EGLint code) {
    switch (code) {
    case EGL_SUCCESS:
        return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
        return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
        return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
        return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
        return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
        return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
        return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE:
        return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY:
        return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
        return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP:
        return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW:
        return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER:
        return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
        return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST:
        return "EGL_CONTEXT_LOST";
    default:
        return "unknown EGL error";
    }
}

/// The same line as the system-error report of the Windows build, with EGL's error in place of the
/// system's, so that both platforms log alike.
void writeLastEGLError(const char* operationName) {
    const EGLint code = eglGetError();
    VisualErrorHandling::writeLogFormat("%s failed with error %d: %s", operationName, static_cast<int>(code),
                                        eglErrorText(code));
}

/// The same line for an X protocol error.
void writeXError(Display* display, const char* operationName, int code) {
    char text[128] = {0};
    XGetErrorText(display, code, text, sizeof(text));
    VisualErrorHandling::writeLogFormat("%s failed with error %d: %s", operationName, code, text);
}

// Xlib reports protocol errors through one process-wide handler whose default ends the process.
// While the plug-in talks to the server on its own connection, errors of that connection are
// recorded instead; errors of other connections go on to the handler that was installed before.
Display* trappedDisplay = nullptr;
int trappedErrorCode = 0;
XErrorHandler previousErrorHandler = nullptr;

int recordXError(Display* display, XErrorEvent* event) {
    if (display == trappedDisplay) {
        trappedErrorCode = event->error_code;
        return 0;
    }
    return previousErrorHandler != nullptr ? previousErrorHandler(display, event) : 0;
}

class XErrorTrap {
public:
    explicit XErrorTrap(Display* display) : trapped(display) {
        trappedDisplay = display;
        previousErrorHandler = XSetErrorHandler(recordXError);
        XSync(display, False);
        trappedErrorCode = 0;
    }
    ~XErrorTrap() {
        XSync(trapped, False);
        XSetErrorHandler(previousErrorHandler);
        previousErrorHandler = nullptr;
        trappedDisplay = nullptr;
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    /// The X error code raised since the trap was set (after a round trip), 0 for none.
    int errorCode() {
        XSync(trapped, False);
        return trappedErrorCode;
    }

private:
    Display* trapped;
};

Window windowId(void* handle) {
    return static_cast<Window>(reinterpret_cast<uintptr_t>(handle));
}

uint32_t atLeastOne(uint32_t pixels) {
    return std::max<uint32_t>(pixels, 1);
}

EGLSurface createPbuffer(EGLDisplay display, EGLConfig config, uint32_t width, uint32_t height) {
    const EGLint attributes[] = {EGL_WIDTH, static_cast<EGLint>(atLeastOne(width)), EGL_HEIGHT,
                                 static_cast<EGLint>(atLeastOne(height)), EGL_NONE};
    return eglCreatePbufferSurface(display, config, attributes);
}

/// RGB 8 bits each and depth 16 at least, preferring 8 bits of alpha; on a window, a config of the
/// window's own visual (another visual cannot draw to it).
bool chooseConfig(EGLDisplay display, bool forWindow, VisualID windowVisual, EGLConfig& chosen) {
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 forWindow ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 16,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (eglChooseConfig(display, attributes, configs, 64, &count) != EGL_TRUE || count <= 0) {
        return false;
    }
    int best = -1;
    int bestScore = -1;
    for (int index = 0; index < count; ++index) {
        EGLint alpha = 0;
        EGLint visual = 0;
        eglGetConfigAttrib(display, configs[index], EGL_ALPHA_SIZE, &alpha);
        eglGetConfigAttrib(display, configs[index], EGL_NATIVE_VISUAL_ID, &visual);
        if (forWindow && windowVisual != 0 && static_cast<VisualID>(visual) != windowVisual) {
            continue;
        }
        // The configs come sorted by EGL's preference: the first one with alpha wins.
        const int score = alpha == 8 ? 1 : 0;
        if (score > bestScore) {
            best = index;
            bestScore = score;
        }
    }
    if (best < 0) {
        return false;
    }
    chosen = configs[best];
    return true;
}

} // namespace

VisualGraphicsCore::VisualGraphicsCore() : platform(new PlatformState) {}

VisualGraphicsCore::~VisualGraphicsCore() {
    cleanup();
}

void VisualGraphicsCore::openDrawable() {
    if (headlessCanvas != nullptr) {
        return;
    }
    const char* displayName = std::getenv("DISPLAY");
    platform->xDisplay = XOpenDisplay(nullptr);
    if (platform->xDisplay == nullptr) {
        VisualErrorHandling::writeLogFormat("Err: cannot open X display %s in file: %s (line: %d) [%s])",
                                            displayName ? displayName : "(unset)",
                                            "..\\..\\source\\VisualGraphicsCore", 64,
                                            "Vavavo::VisualGraphicsCore::setWindow");
    }
}

void VisualGraphicsCore::updateCanvasSize() {
    if (headlessCanvas != nullptr) {
        const uint32_t width = headlessCanvas->width;
        const uint32_t height = headlessCanvas->height;
        PlatformState& state = *platform;
        if (state.surface != EGL_NO_SURFACE &&
            (atLeastOne(width) != state.surfaceWidth || atLeastOne(height) != state.surfaceHeight)) {
            EGLSurface resized = createPbuffer(state.eglDisplay, state.config, width, height);
            if (resized == EGL_NO_SURFACE) {
                writeLastEGLError("eglCreatePbufferSurface");
                return; // The canvas keeps the size of the drawable it still has.
            }
            if (state.context != EGL_NO_CONTEXT) {
                eglMakeCurrent(state.eglDisplay, resized, resized, state.context);
            }
            eglDestroySurface(state.eglDisplay, state.surface);
            state.surface = resized;
            state.surfaceWidth = atLeastOne(width);
            state.surfaceHeight = atLeastOne(height);
        }
        canvasSize.width = width;
        canvasSize.height = height;
        return;
    }
    canvasSize = PixelSize();
    if (platform->xDisplay == nullptr || window == nullptr) {
        return;
    }
    XWindowAttributes attributes{};
    XErrorTrap trap(platform->xDisplay);
    const Status found = XGetWindowAttributes(platform->xDisplay, windowId(window), &attributes);
    if (found == 0 || trap.errorCode() != 0) {
        VisualErrorHandling::writeLogFormat("Err: no attributes of window 0x%lx in file: %s (line: %d) [%s])",
                                            windowId(window), "..\\..\\source\\VisualGraphicsCore", 84,
                                            "Vavavo::VisualGraphicsCore::updateCanvasSize");
        return;
    }
    canvasSize.width = static_cast<uint32_t>(std::max(attributes.width, 0));
    canvasSize.height = static_cast<uint32_t>(std::max(attributes.height, 0));
}

namespace {

// Nothing current, then the context and the surface gone; the display itself stays.
template <typename State> void releaseContextAndSurface(State& state) {
    eglMakeCurrent(state.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (state.context != EGL_NO_CONTEXT) {
        eglDestroyContext(state.eglDisplay, state.context);
        state.context = EGL_NO_CONTEXT;
    }
    if (state.surface != EGL_NO_SURFACE) {
        eglDestroySurface(state.eglDisplay, state.surface);
        state.surface = EGL_NO_SURFACE;
    }
}

} // namespace

uint8_t VisualGraphicsCore::setupWGL() {
    PlatformState& state = *platform;
    // A context made before is replaced, not leaked.
    if (state.eglDisplay != EGL_NO_DISPLAY) {
        releaseContextAndSurface(state);
    }

    // 1. The display and a config that matches the pixel format.
    VisualID windowVisual = 0;
    int windowError = 0;
    if (headlessCanvas != nullptr) {
        if (state.eglDisplay == EGL_NO_DISPLAY) {
            state.eglDisplay =
                eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
    } else if (state.xDisplay != nullptr && window != nullptr) {
        XWindowAttributes attributes{};
        XErrorTrap trap(state.xDisplay);
        const Status found = XGetWindowAttributes(state.xDisplay, windowId(window), &attributes);
        windowError = trap.errorCode();
        if (found == 0 && windowError == 0) {
            windowError = BadWindow;
        }
        if (windowError == 0 && attributes.visual != nullptr) {
            windowVisual = XVisualIDFromVisual(attributes.visual);
        }
        if (state.eglDisplay == EGL_NO_DISPLAY) {
            state.eglDisplay = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, state.xDisplay, nullptr);
        }
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (state.eglDisplay == EGL_NO_DISPLAY || eglInitialize(state.eglDisplay, &major, &minor) != EGL_TRUE ||
        eglBindAPI(EGL_OPENGL_API) != EGL_TRUE ||
        !chooseConfig(state.eglDisplay, headlessCanvas == nullptr, windowVisual, state.config)) {
        writeLastEGLError("err: setupWGL1");
        return 1;
    }

    // 2. The drawable: the window's surface, or a pbuffer of the canvas size.
    if (headlessCanvas != nullptr) {
        state.surface = createPbuffer(state.eglDisplay, state.config, canvasSize.width, canvasSize.height);
        state.surfaceWidth = atLeastOne(canvasSize.width);
        state.surfaceHeight = atLeastOne(canvasSize.height);
    } else if (windowError != 0) {
        // Mesa's window surface does not survive a window that is gone: do not ask it for one.
        writeXError(state.xDisplay, "err: setupWGL2", windowError);
        return 2;
    } else {
        Window nativeWindow = windowId(window);
        XErrorTrap trap(state.xDisplay);
        state.surface =
            eglCreatePlatformWindowSurface(state.eglDisplay, state.config, &nativeWindow, nullptr);
        if (trap.errorCode() != 0 && state.surface != EGL_NO_SURFACE) {
            eglDestroySurface(state.eglDisplay, state.surface);
            state.surface = EGL_NO_SURFACE;
        }
    }
    if (state.surface == EGL_NO_SURFACE) {
        writeLastEGLError("err: setupWGL2");
        return 2;
    }

    // 3. The context: desktop OpenGL, compatibility profile (fixed-function drawing).
    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    state.context = eglCreateContext(state.eglDisplay, state.config, EGL_NO_CONTEXT, contextAttributes);
    if (state.context == EGL_NO_CONTEXT) {
        writeLastEGLError("err: setupWGL3");
        return 3;
    }

    // 4. Current on this thread.
    if (eglMakeCurrent(state.eglDisplay, state.surface, state.surface, state.context) != EGL_TRUE) {
        writeLastEGLError("err: setupWGL4");
        return 4;
    }
    return 0;
}

uint8_t VisualGraphicsCore::setCurrentContext() {
    const PlatformState& state = *platform;
    if (eglMakeCurrent(state.eglDisplay, state.surface, state.surface, state.context) != EGL_TRUE) {
        writeLastEGLError("setCurrentContext");
        return 1;
    }
    return 0;
}

void VisualGraphicsCore::swapBuffers() {
    if (headlessCanvas != nullptr) {
        // A pbuffer has a single buffer: the frame is done once it has been handed over.
        deliverHeadlessFrame();
        return;
    }
    if (platform->surface != EGL_NO_SURFACE) {
        eglSwapBuffers(platform->eglDisplay, platform->surface);
    }
}

void VisualGraphicsCore::cleanup() {
    PlatformState& state = *platform;
    if (state.eglDisplay != EGL_NO_DISPLAY) {
        releaseContextAndSurface(state);
        // The surfaceless display belongs to no host resource and stays initialized: terminating the
        // last display unloads Mesa's driver (LLVM with it), which the next activation would load again.
        // A display on the host's X server must end before its connection closes.
        if (state.xDisplay != nullptr) {
            eglTerminate(state.eglDisplay);
        }
        state.eglDisplay = EGL_NO_DISPLAY;
        state.config = nullptr;
    }
    if (state.xDisplay != nullptr) {
        {
            // Errors of earlier requests (a window the host destroyed) must not end the process here.
            XErrorTrap trap(state.xDisplay);
        }
        XCloseDisplay(state.xDisplay);
        state.xDisplay = nullptr;
    }
}

void* VisualGraphicsCore::getDeviceContext() {
    return nullptr;
}

void VisualGraphicsCore::releaseDeviceContext(void*) {}

void* VisualGraphicsCore::getNativeDisplay() const {
    return platform->xDisplay;
}

} // namespace Vavavo
