#pragma once

#include <cstdint>

namespace Vavavo {

/// A rectangle in pixels, measured from the lower-left corner of the canvas.
struct PixelRect {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t left = 0;
    uint32_t bottom = 0;
};

} // namespace Vavavo
