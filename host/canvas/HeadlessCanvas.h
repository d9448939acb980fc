#pragma once

#include "VisualHostProtocol.h"
#include "canvas/HostCanvas.h"
#include "canvas/HostClock.h"

namespace DararizudHost {

/// A canvas without a window: the plug-in draws off screen and hands each frame over through the
/// VisualHeadlessCanvas's frameProc; its clock reads the host's (virtual) clock. The structure
/// stays at one address for the canvas's life, as "Vact" to "Vdct" requires.
class HeadlessCanvas : public HostCanvas {
public:
    HeadlessCanvas(uint32_t width, uint32_t height, const HostClock& clock);
    HeadlessCanvas(const HeadlessCanvas&) = delete;
    HeadlessCanvas& operator=(const HeadlessCanvas&) = delete;

    bool isHeadless() const override { return true; }
    void* activationHandle() override { return &canvas; }
    uint32_t width() const override { return canvas.width; }
    uint32_t height() const override { return canvas.height; }
    bool resize(uint32_t width, uint32_t height, std::string& error) override;
    bool setFullScreen(std::string& error) override;
    void pumpEvents() override {}
    bool closeRequested() const override { return false; }
    bool sendKey(uint32_t character, std::string& error) override;
    bool captureFrame(HostFrame& frame, std::string& error) override;
    uint64_t framesReceived() const override { return frameCount; }
    bool readPicture(std::vector<uint8_t>& bytes) override;

    /// Asks the plug-in to wait for its worker threads in every frame (kVisualHeadlessSettledWorkOption),
    /// so that a render comes out the same at any speed. Before "Vact".
    void setSettledWork(bool settled) {
        canvas.options = settled ? canvas.options | kVisualHeadlessSettledWorkOption
                                 : canvas.options & ~static_cast<uint32_t>(kVisualHeadlessSettledWorkOption);
    }

    /// Asks the plug-in to draw and hand over only the last frame of each host message
    /// (kVisualHeadlessLastFrameOption): for a host that keeps one frame per message. Read by the
    /// plug-in at every message, so it may change after "Vact".
    void setLastFrameOnly(bool lastOnly) {
        canvas.options = lastOnly ? canvas.options | kVisualHeadlessLastFrameOption
                                  : canvas.options & ~static_cast<uint32_t>(kVisualHeadlessLastFrameOption);
    }

    /// What the plug-in is handed with "Dzhc" before "Vact".
    const VisualHeadlessCanvas& record() const { return canvas; }

private:
    static void receiveFrame(void* cookie, const uint8_t* pixels, uint32_t width, uint32_t height);
    static int64_t readClock(void* cookie);

    VisualHeadlessCanvas canvas{};
    HostFrame lastFrame;
    uint64_t frameCount = 0;
    const HostClock& clock;
};

} // namespace DararizudHost
