#pragma once

#include "canvas/HostCanvas.h"

#include <memory>

namespace DararizudHost {

/// A real window of the platform's for the plug-in to draw into: X11 on Linux (the handle is the
/// XID), Win32 on Windows (the HWND). Its frame is read back from the window system.
class WindowCanvas : public HostCanvas {
public:
    /// Opens a window of the given client size, shown and mapped; null with the reason in error.
    static std::unique_ptr<WindowCanvas> create(uint32_t width, uint32_t height, std::string& error);
    ~WindowCanvas() override;
    WindowCanvas(const WindowCanvas&) = delete;
    WindowCanvas& operator=(const WindowCanvas&) = delete;

    bool isHeadless() const override { return false; }
    void* activationHandle() override;
    uint32_t width() const override;
    uint32_t height() const override;
    bool resize(uint32_t width, uint32_t height, std::string& error) override;
    bool setFullScreen(std::string& error) override;
    bool leaveFullScreen(std::string& error) override;
    bool isFullScreen() const override;
    /// Resizes by the user or the window manager (not those the host asked for with resize), the
    /// size changes of entering and leaving full screen, and key presses on the window.
    std::vector<CanvasEvent> takeEvents() override;
    void pumpEvents() override;
    bool closeRequested() const override;
    bool isShown() const override;
    void setCaption(const std::string& caption) override;
    bool sendKey(uint32_t character, std::string& error) override;
    bool captureFrame(HostFrame& frame, std::string& error) override;
    /// The frames drawn into the window so far, as the window system counts them (Linux: from
    /// the server's damage reports, read up to date; Windows: none counted).
    uint64_t framesReceived() const override;
    /// Linux: the window's pixels as the server holds them; Windows: as captureFrame reads them.
    bool readPicture(std::vector<uint8_t>& bytes) override;

    struct Impl;

private:
    explicit WindowCanvas(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

} // namespace DararizudHost
