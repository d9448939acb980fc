#pragma once

// The lyrics lines a frame shows lit and dimmed, read by regions of its pixels: the plug-in draws its
// lyrics white, the sung line of timed lyrics at full strength and the others dimmed to about 40 %.

#include "canvas/HostFrame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace DararizudHost {

/// Rows of a frame's lyrics box and the light text in them.
struct LitText {
    uint32_t top = 0; // the first and last rows with full-strength text; top > bottom for none
    uint32_t bottom = 0;
    uint32_t left = 0; // the first and last columns of it
    uint32_t right = 0;
    size_t litPixels = 0;
    size_t dimmedPixels = 0; // text at about 40 %: every channel in [kDimmedLow, kDimmedHigh]

    bool anyLit() const { return top <= bottom; }
};

// Lit at full strength the lyrics reach this in every channel (the frames are PNG, no chroma
// subsampling); dimmed to 40 % they lie in the band below, clear of the cover, which is dimmed to a
// quarter beside lyrics (at most 64), and of the title's blue.
constexpr int kLitLevel = 200;
constexpr int kDimmedLow = 80;
constexpr int kDimmedHigh = 130;

/// The light text above boxBottom (the title sits below it).
inline LitText litText(const HostFrame& frame, uint32_t boxBottom) {
    LitText lit;
    lit.top = frame.height;
    lit.left = frame.width;
    for (uint32_t y = 0; y < std::min(boxBottom, frame.height); ++y) {
        for (uint32_t x = 0; x < frame.width; ++x) {
            const uint8_t* p = frame.pixel(x, y);
            const int low = std::min({p[0], p[1], p[2]});
            const int high = std::max({p[0], p[1], p[2]});
            if (low >= kLitLevel) {
                lit.top = std::min(lit.top, y);
                lit.bottom = std::max(lit.bottom, y);
                lit.left = std::min(lit.left, x);
                lit.right = std::max(lit.right, x);
                ++lit.litPixels;
            } else if (low >= kDimmedLow && high <= kDimmedHigh && high - low <= 8) {
                ++lit.dimmedPixels;
            }
        }
    }
    return lit;
}

} // namespace DararizudHost
