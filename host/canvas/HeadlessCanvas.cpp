#include "canvas/HeadlessCanvas.h"

#include <cstring>

namespace DararizudHost {

namespace {
// Frames come from the plug-in; one larger than this is taken for a fault, not copied.
constexpr uint64_t kLargestFramePixels = 16384ull * 16384ull;
} // namespace

HeadlessCanvas::HeadlessCanvas(uint32_t width, uint32_t height, const HostClock& hostClock)
    : clock(hostClock) {
    canvas.structSize = sizeof(VisualHeadlessCanvas);
    canvas.width = width;
    canvas.height = height;
    canvas.frameProc = &HeadlessCanvas::receiveFrame;
    canvas.clockProc = &HeadlessCanvas::readClock;
    canvas.cookie = this; // passed to both procedures
}

int64_t HeadlessCanvas::readClock(void* cookie) {
    return cookie ? static_cast<const HeadlessCanvas*>(cookie)->clock.now() : 0;
}

bool HeadlessCanvas::resize(uint32_t width, uint32_t height, std::string&) {
    canvas.width = width;
    canvas.height = height;
    return true;
}

bool HeadlessCanvas::setFullScreen(std::string&) {
    return true; // no screen to fill: the size stays, the option bit still goes to the plug-in
}

bool HeadlessCanvas::sendKey(uint32_t, std::string& error) {
    error = "a headless canvas has no window to type into (use canvas window WxH)";
    return false;
}

bool HeadlessCanvas::captureFrame(HostFrame& frame, std::string& error) {
    if (lastFrame.isEmpty()) {
        error = "the plug-in has handed over no frame yet";
        return false;
    }
    frame = lastFrame;
    return true;
}

bool HeadlessCanvas::readPicture(std::vector<uint8_t>& bytes) {
    if (lastFrame.isEmpty()) {
        return false;
    }
    bytes.assign(lastFrame.pixels.begin(), lastFrame.pixels.end());
    return true;
}

void HeadlessCanvas::receiveFrame(void* cookie, const uint8_t* pixels, uint32_t width, uint32_t height) {
    auto* self = static_cast<HeadlessCanvas*>(cookie);
    if (self == nullptr || pixels == nullptr || width == 0 || height == 0 ||
        uint64_t(width) * height > kLargestFramePixels) {
        return;
    }
    HostFrame& frame = self->lastFrame;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(size_t(width) * height * 4);
    const size_t stride = size_t(width) * 4;
    // The plug-in's rows run from the bottom up; a host frame starts with the top row.
    for (uint32_t row = 0; row < height; ++row) {
        std::memcpy(&frame.pixels[row * stride], pixels + size_t(height - 1 - row) * stride, stride);
    }
    ++self->frameCount;
}

} // namespace DararizudHost
