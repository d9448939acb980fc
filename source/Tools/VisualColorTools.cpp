/*
 * Unpacks ARGB words into 8-bit channels, calculates on those and, where the result is a colour
 * word, packs it again through joinARGB. The conversions and the distance work in doubles, while
 * blending and flattening stay in integers and truncate.
 */
#include "VisualColorTools.h"

#include <algorithm>
#include <cmath>

namespace Vavavo {

void VisualColorTools::splitARGB(uint32_t word, uint8_t& alpha, uint8_t& red, uint8_t& green, uint8_t& blue) {
    alpha = static_cast<uint8_t>(word >> 24);
    red = static_cast<uint8_t>(word >> 16);
    green = static_cast<uint8_t>(word >> 8);
    blue = static_cast<uint8_t>(word);
}

uint32_t VisualColorTools::joinARGB(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue) {
    // Widened before shifting: an alpha of 128 or more, promoted to a signed int, would not fit
    // after a shift by 24.
    return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 |
           static_cast<uint32_t>(green) << 8 | blue;
}

RGBAColor VisualColorTools::convertARGBToRGBAColor(uint32_t word) {
    uint8_t alpha, red, green, blue;
    splitARGB(word, alpha, red, green, blue);
    return RGBAColor(red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0);
}

void VisualColorTools::convertRGBToHSL(double red, double green, double blue, double& hue, double& saturation,
                                       double& lightness) {
    const double maximum = std::max({red, green, blue});
    const double minimum = std::min({red, green, blue});
    lightness = (maximum + minimum) / 2.0;
    const double delta = maximum - minimum;
    // Greys have no hue, and returning here keeps the divisions below from dividing by zero, for
    // black and white too.
    if (delta == 0.0) {
        hue = 0.0;
        saturation = 0.0;
        return;
    }
    saturation = lightness < 0.5 ? delta / (maximum + minimum) : delta / (2.0 - maximum - minimum);
    const double deltaRed = ((maximum - red) / 6.0 + delta / 2.0) / delta;
    const double deltaGreen = ((maximum - green) / 6.0 + delta / 2.0) / delta;
    const double deltaBlue = ((maximum - blue) / 6.0 + delta / 2.0) / delta;
    // For red 1, green 0 and blue 0.5, deltaBlue is 0.583 and deltaGreen 0.667, so hue is -0.083
    // and wraps to 0.917.
    if (red == maximum) {
        hue = deltaBlue - deltaGreen;
    } else if (green == maximum) {
        hue = 1.0 / 3.0 + deltaRed - deltaBlue;
    } else {
        hue = 2.0 / 3.0 + deltaGreen - deltaRed;
    }
    if (hue < 0.0) {
        hue += 1.0;
    }
    if (hue > 1.0) {
        hue -= 1.0;
    }
}

double VisualColorTools::getColorDistance(uint32_t a, uint32_t b) {
    uint8_t alphaA, redA, greenA, blueA, alphaB, redB, greenB, blueB;
    splitARGB(a, alphaA, redA, greenA, blueA);
    splitARGB(b, alphaB, redB, greenB, blueB);
    // The bytes are promoted to int, so a difference may be negative; squaring removes the sign.
    // Black to white gives the largest distance, the square root of 3.
    const double red = (redA - redB) / 255.0;
    const double green = (greenA - greenB) / 255.0;
    const double blue = (blueA - blueB) / 255.0;
    return std::sqrt(red * red + green * green + blue * blue);
}

uint32_t VisualColorTools::blendColors(uint32_t x, uint32_t y, uint32_t weight) {
    uint8_t alphaX, redX, greenX, blueX, alphaY, redY, greenY, blueY;
    splitARGB(x, alphaX, redX, greenX, blueX);
    splitARGB(y, alphaY, redY, greenY, blueY);
    // 64-bit sums: a large weight must not wrap the product.
    const uint64_t divisor = static_cast<uint64_t>(weight) + 1;
    // A weighted mean never exceeds 255, so the narrowing loses nothing. Channels 200 and 100 with
    // weight 3 give 700 / 4 = 175; weight 0 gives y's channel.
    auto blend = [weight, divisor](uint8_t channelX, uint8_t channelY) {
        return static_cast<uint8_t>((static_cast<uint64_t>(channelX) * weight + channelY) / divisor);
    };
    return joinARGB(255, blend(redX, redY), blend(greenX, greenY), blend(blueX, blueY));
}

void VisualColorTools::flattenOnBlack(uint32_t& word) {
    uint8_t alpha, red, green, blue;
    splitARGB(word, alpha, red, green, blue);
    // Handled apart because the scaling below would yield opaque black instead of 0.
    if (alpha == 0) {
        word = 0;
        return;
    }
    if (alpha == 255) {
        return;
    }
    // Channel 200 at alpha 128 becomes 25600 / 255, truncated to 100.
    auto scale = [alpha](uint8_t channel) { return static_cast<uint8_t>(channel * alpha / 255); };
    word = joinARGB(255, scale(red), scale(green), scale(blue));
}

} // namespace Vavavo
