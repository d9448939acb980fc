#pragma once

#include "VisualGraphics.h"
#include "VisualHostProtocol.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

// A headless canvas with the plug-in's context current on it. Frames the plug-in presents are copied
// into frame; pixel (0, 0) is the lower-left one.
class HeadlessGraphicsFixture : public ::testing::Test {
protected:
    using RGBA = std::array<int, 4>;

    struct Frame {
        std::vector<uint8_t> pixels;
        uint32_t width = 0;
        uint32_t height = 0;
        const uint8_t* address = nullptr;
        int count = 0;
    };

    void SetUp() override { startCanvas(64, 48); }
    void TearDown() override { Vavavo::VisualGraphics::dispose(); }

    static Vavavo::VisualGraphics* graphics() { return Vavavo::VisualGraphics::getInstance(); }

    void startCanvas(uint32_t width, uint32_t height) {
        canvas = {};
        canvas.structSize = sizeof(VisualHeadlessCanvas);
        canvas.width = width;
        canvas.height = height;
        canvas.frameProc = &HeadlessGraphicsFixture::capture;
        canvas.cookie = this;
        graphics()->setCanvasHeadless(&canvas);
        ASSERT_TRUE(graphics()->setupContext());
        ASSERT_EQ(graphics()->setCurrentContext(), 0);
        graphics()->setViewportToCanvas();
        GLint alphaBits = 0;
        glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
        drawableHasAlpha = alphaBits > 0;
    }

    // What the host does on a changed frame.
    void resizeCanvas(uint32_t width, uint32_t height) {
        canvas.width = width;
        canvas.height = height;
        graphics()->updateCanvasSize();
        ASSERT_EQ(graphics()->setCurrentContext(), 0);
        graphics()->setViewportToCanvas();
    }

    // A projection in pixels: vertex (x + 0.5, y + 0.5) covers pixel (x, y).
    void projectInPixels() {
        graphics()->setOrthographicProjection(0.0, canvas.width, 0.0, canvas.height, -1.0, 1.0, 1.0);
        graphics()->resetModelViewMatrix();
    }

    const Frame& present() {
        graphics()->finishFrame();
        return frame;
    }

    RGBA pixel(uint32_t x, uint32_t y) const {
        const uint8_t* p = &frame.pixels[(static_cast<size_t>(y) * frame.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // Every pixel of columns [left, right) and rows [bottom, top) of the last frame within tolerance of
    // expected, per component. Alpha counts only where the drawable keeps it (Wine's closest pixel format
    // to the one asked for has none: alpha then reads 255).
    ::testing::AssertionResult regionIs(uint32_t left, uint32_t bottom, uint32_t right, uint32_t top,
                                        const RGBA& expected, int tolerance) const {
        if (right > frame.width || top > frame.height) {
            return ::testing::AssertionFailure()
                   << "region beyond the " << frame.width << " x " << frame.height << " frame";
        }
        for (uint32_t y = bottom; y < top; ++y) {
            for (uint32_t x = left; x < right; ++x) {
                const RGBA found = pixel(x, y);
                for (int c = 0; c < (drawableHasAlpha ? 4 : 3); ++c) {
                    if (std::abs(found[c] - expected[c]) > tolerance) {
                        return ::testing::AssertionFailure()
                               << "pixel (" << x << ", " << y << ") is (" << found[0] << ", " << found[1]
                               << ", " << found[2] << ", " << found[3] << "), expected (" << expected[0]
                               << ", " << expected[1] << ", " << expected[2] << ", " << expected[3] << ") +-"
                               << tolerance;
                    }
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    VisualHeadlessCanvas canvas = {};
    Frame frame;
    bool drawableHasAlpha = true;

private:
    static void capture(void* cookie, const uint8_t* pixels, uint32_t width, uint32_t height) {
        auto* self = static_cast<HeadlessGraphicsFixture*>(cookie);
        self->frame.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
        self->frame.width = width;
        self->frame.height = height;
        self->frame.address = pixels;
        self->frame.count += 1;
    }
};
