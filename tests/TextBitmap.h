/*
 * Renders a string into a buffer of 32-bit pixels and measures where the result is not zero. The
 * static render sizes the buffer, lets VisualGraphics fill it and keeps the call's outcome in
 * drawn, so a caller can tell a failed drawing from an empty one. at turns rows counted from the
 * top into the buffer's bottom-first order, and inkBox depends on it for its top and bottom;
 * inkCount reads the buffer directly, since order does not matter to a count.
 */
#pragma once

#include "Tools/VisualString.h"
#include "VisualGraphics.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// A text bitmap as getStringBitmapData fills it, read with y from the top, and the box of its ink.
struct TextBitmap {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
    bool drawn = false;

    struct Box {
        bool empty = true;
        uint32_t left = 0;
        uint32_t top = 0;
        uint32_t right = 0;  // exclusive
        uint32_t bottom = 0; // exclusive
        uint32_t width() const { return right - left; }
        uint32_t height() const { return bottom - top; }
    };

    static TextBitmap render(const char* utf8, uint32_t width, uint32_t height, const char* fontName,
                             double fontSize, const char* alignment = "left", double red = 1.0,
                             double green = 1.0, double blue = 1.0) {
        TextBitmap bitmap;
        bitmap.width = width;
        bitmap.height = height;
        // Filled with zeros, so that a pixel the drawing leaves alone does not count as ink.
        bitmap.pixels.assign(static_cast<size_t>(width) * height, 0);
        const Vavavo::VisualString text(utf8);
        bitmap.drawn = Vavavo::VisualGraphics::getStringBitmapData(
            text, width, height, fontName, fontSize, red, green, blue, alignment, bitmap.pixels.data());
        return bitmap;
    }

    // Row 0 is the top row; the buffer holds the bottom row first.
    uint32_t at(uint32_t x, uint32_t yFromTop) const {
        // With height 3, yFromTop 0 reads buffer row 2. Nothing checks the range: yFromTop must be
        // below height.
        return pixels[static_cast<size_t>(height - 1 - yFromTop) * width + x];
    }

    Box inkBox() const {
        Box box;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                if (at(x, y) == 0) {
                    continue;
                }
                // The first ink pixel seeds the box, as a minimum taken against the initial 0
                // would pin left and top there.
                if (box.empty) {
                    box = {false, x, y, x + 1, y + 1};
                }
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
        return box;
    }

    size_t inkCount() const {
        return static_cast<size_t>(
            std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; }));
    }
};
