#pragma once

#include <cstdint>

namespace Vavavo {

/// A size in pixels, width then height.
struct PixelSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

} // namespace Vavavo
