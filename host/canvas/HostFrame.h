#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DararizudHost {

/// One frame as a host sees it: width x height pixels, 4 bytes each in the order R, G, B, A, the
/// top row first (as an image file stores it), stride width * 4.
struct HostFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    bool isEmpty() const { return width == 0 || height == 0; }
    const uint8_t* pixel(uint32_t x, uint32_t y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
};

} // namespace DararizudHost
