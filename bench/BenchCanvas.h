#pragma once

// A headless canvas with the plug-in's rendering context current on it, for the time of one
// benchmark. Presented frames are read back and handed to the frame procedure, as a host's are.
#include "VisualGraphics.h"
#include "VisualHostProtocol.h"

#include <cstdint>

class BenchCanvas {
public:
    static void discardFrame(void*, const uint8_t*, uint32_t, uint32_t) {}

    BenchCanvas(uint32_t width, uint32_t height, VisualHeadlessFrameProc frameProc = &discardFrame) {
        canvas.structSize = sizeof(VisualHeadlessCanvas);
        canvas.width = width;
        canvas.height = height;
        canvas.frameProc = frameProc;
        Vavavo::VisualGraphics* graphics = Vavavo::VisualGraphics::getInstance();
        graphics->setCanvasHeadless(&canvas);
        ready = graphics->setupContext() && graphics->setCurrentContext() == 0;
        if (ready) {
            graphics->setViewportToCanvas();
        }
    }
    ~BenchCanvas() { Vavavo::VisualGraphics::dispose(); }
    BenchCanvas(const BenchCanvas&) = delete;
    BenchCanvas& operator=(const BenchCanvas&) = delete;

    uint32_t width() const { return canvas.width; }
    uint32_t height() const { return canvas.height; }

    bool ready = false;

private:
    VisualHeadlessCanvas canvas{};
};
