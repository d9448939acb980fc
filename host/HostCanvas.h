#pragma once

#include "HostFrame.h"

#include <cstdint>
#include <string>

namespace DararizudHost {

/// Where the plug-in draws: a window of the platform's or an off-screen canvas. The script runner
/// (and later players and renderers) talk to the canvas only through this interface. Host thread.
class HostCanvas {
public:
    virtual ~HostCanvas() = default;

    /// Whether the plug-in draws off screen: the handle is then a VisualHeadlessCanvas* and time
    /// is the host's virtual clock.
    virtual bool isHeadless() const = 0;

    /// The window handle of "Vact": a VisualHeadlessCanvas*, an XID cast to a pointer or an HWND.
    virtual void* activationHandle() = 0;

    virtual uint32_t width() const = 0;
    virtual uint32_t height() const = 0;

    /// Changes the drawing size; the caller sends "Vfrm" when it wants the plug-in to know.
    virtual bool resize(uint32_t width, uint32_t height, std::string& error) = 0;

    /// Shows the canvas on the whole screen (a headless canvas keeps its size).
    virtual bool setFullScreen(std::string& error) = 0;

    /// Handles the window system's pending events; nothing for a headless canvas.
    virtual void pumpEvents() = 0;

    /// Whether the user asked to close the window.
    virtual bool closeRequested() const = 0;

    /// Delivers a typed character to the plug-in the way the platform does.
    virtual bool sendKey(uint32_t character, std::string& error) = 0;

    /// The frame the host sees now.
    virtual bool captureFrame(HostFrame& frame, std::string& error) = 0;

    /// How many frames the plug-in handed over (headless) so far.
    virtual uint64_t framesReceived() const { return 0; }
};

} // namespace DararizudHost
