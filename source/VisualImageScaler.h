#pragma once

#include <cstdint>
#include <memory>

namespace Vavavo {

/// Shrinks pixel words 0xAARRGGBB (colour premultiplied by alpha, any row order) in software: every
/// new pixel is the area-weighted mean of the source pixels it covers, so a picture many times larger
/// than the new one keeps all its detail averaged in, not a sampled few. Costs one pass over the
/// source and memory for one row of the result. Any thread.
class VisualImageScaler {
public:
    /// The size of width x height fitted within largestSide x largestSide: unchanged when it fits
    /// (or largestSide is 0), else its longer side largestSide and its shorter one rounded to keep the
    /// aspect ratio, never below 1.
    static void fitSize(uint32_t width, uint32_t height, uint32_t largestSide, uint32_t& fittedWidth,
                        uint32_t& fittedHeight);

    /// A new newWidth x newHeight buffer with the pixels of the width x height source scaled to it;
    /// null for an empty size, a missing source or short memory.
    static std::unique_ptr<uint32_t[]> scale(const uint32_t* pixels, uint32_t width, uint32_t height,
                                             uint32_t newWidth, uint32_t newHeight);
};

} // namespace Vavavo
