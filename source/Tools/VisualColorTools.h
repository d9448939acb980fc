#pragma once

#include "RGBAColor.h"

#include <cstdint>

namespace Vavavo {

/// Stateless helpers on colours: 32-bit ARGB words (0xAARRGGBB), the RGBAColor record, HSL, and the
/// distances, blends and flattening the image histogram uses. Any thread.
class VisualColorTools {
public:
    static void splitARGB(uint32_t word, uint8_t& alpha, uint8_t& red, uint8_t& green, uint8_t& blue);
    static uint32_t joinARGB(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue);
    /// Each channel divided by 255, into both the set and the effective components.
    static RGBAColor convertARGBToRGBAColor(uint32_t word);
    /// Channels and results 0.0 to 1.0.
    static void convertRGBToHSL(double red, double green, double blue, double& hue, double& saturation,
                                double& lightness);
    /// Euclidean distance of red, green and blue, each divided by 255; alpha is ignored.
    static double getColorDistance(uint32_t a, uint32_t b);
    /// (x * weight + y) / (weight + 1) per channel, truncated; alpha 255.
    static uint32_t blendColors(uint32_t x, uint32_t y, uint32_t weight);
    /// Translucent pixels become opaque as if drawn over black; transparent ones become 0.
    static void flattenOnBlack(uint32_t& word);
};

} // namespace Vavavo
