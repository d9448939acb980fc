#pragma once

#include "canvas/HostFrame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DararizudHost {

/// What the user did to a window since the host last asked.
struct CanvasEvent {
    enum class Kind {
        Resized, // the window's drawing area has a new size: width, height
        Key      // a key the host may act on: key (a Unicode character, or one of the codes below)
    };
    // Keys without a character.
    static constexpr uint32_t kKeyEscape = 0x1B;
    static constexpr uint32_t kKeyLeft = 0x110000;
    static constexpr uint32_t kKeyRight = 0x110001;
    static constexpr uint32_t kKeyF11 = 0x11000B;
    static constexpr uint32_t kKeyVolumeUp = 0x110010;   // the keyboard's media keys, where the
    static constexpr uint32_t kKeyVolumeDown = 0x110011; // window sees them

    Kind kind = Kind::Key;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t key = 0;
};

/// Where the plug-in draws: a window of the platform's or an off-screen canvas. The script runner
/// (and later players and renderers) talk to the canvas only through this interface. Host thread.
class HostCanvas {
public:
    virtual ~HostCanvas() = default;

    /// Whether the plug-in draws off screen: the handle is then a VisualHeadlessCanvas* and time
    /// is the host's virtual clock.
    virtual bool isHeadless() const = 0;

    /// What the plug-in draws into: a VisualHeadlessCanvas* (handed over with "Dzhc" before "Vact"),
    /// or the window handle of "Vact", an XID cast to a pointer or an HWND.
    virtual void* activationHandle() = 0;

    virtual uint32_t width() const = 0;
    virtual uint32_t height() const = 0;

    /// Changes the drawing size; the caller sends "Vfrm" when it wants the plug-in to know.
    virtual bool resize(uint32_t width, uint32_t height, std::string& error) = 0;

    /// Shows the canvas on the whole screen (a headless canvas keeps its size).
    virtual bool setFullScreen(std::string& error) = 0;

    /// Brings a full-screen window back to the size and place it had before; nothing otherwise.
    virtual bool leaveFullScreen(std::string&) { return true; }

    /// Whether the window covers the screen now.
    virtual bool isFullScreen() const { return false; }

    /// The events gathered by pumpEvents since the last call, oldest first; none for a headless
    /// canvas. Resizes by the user are reported once the size has settled.
    virtual std::vector<CanvasEvent> takeEvents() { return {}; }

    /// Handles the window system's pending events; nothing for a headless canvas.
    virtual void pumpEvents() = 0;

    /// Whether the canvas can be seen: false while its window is unmapped or iconified.
    virtual bool isShown() const { return true; }
    /// The window's title (UTF-8); nothing for a headless canvas.
    virtual void setCaption(const std::string&) {}
    /// Whether the user asked to close the window.
    virtual bool closeRequested() const = 0;

    /// Delivers a typed character to the plug-in the way the platform does.
    virtual bool sendKey(uint32_t character, std::string& error) = 0;

    /// The frame the host sees now.
    virtual bool captureFrame(HostFrame& frame, std::string& error) = 0;

    /// The pixels the canvas shows now, in the canvas's own layout, to tell how much the picture
    /// changed (RestSchedule); false where they cannot be read cheaply.
    virtual bool readPicture(std::vector<uint8_t>&) { return false; }

    /// How many frames the plug-in handed over (headless), or drew into the window where the window
    /// system counts them (0 where it does not), so far.
    virtual uint64_t framesReceived() const { return 0; }
};

} // namespace DararizudHost
