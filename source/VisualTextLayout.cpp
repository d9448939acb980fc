// The part of the text engine that is the same on every system: cutting text to a rectangle with an
// ellipsis, by measuring with the system's own layout.
#include "VisualTextLayout.h"

namespace Vavavo {

namespace {

constexpr uint16_t kEllipsis = 0x2026;

bool isBlank(uint16_t unit) {
    return unit == 9 || unit == 10 || unit == 13 || unit == 32;
}

bool isHighSurrogate(uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool fits(const VisualTextLayout::Measurement& measurement, uint32_t width, uint32_t height) {
    return measurement.result != 0 && measurement.right >= 0 && measurement.bottom >= 0 &&
           static_cast<uint32_t>(measurement.right) <= width &&
           static_cast<uint32_t>(measurement.bottom) <= height;
}

} // namespace

std::vector<uint16_t> VisualTextLayout::fittedUnits(const uint16_t* units, uint32_t count,
                                                    const char* faceName, int32_t fontHeight,
                                                    Alignment alignment, uint32_t width, uint32_t height) {
    if (units == nullptr || count == 0) {
        return {};
    }
    // Text that cannot be measured is drawn as it is, as before there was any cutting.
    const Measurement whole = measure(units, count, faceName, fontHeight, alignment, width, height);
    if (whole.result == 0 || fits(whole, width, height)) {
        return std::vector<uint16_t>(units, units + count);
    }
    // The first `length` units, blanks at their end dropped, and the ellipsis.
    auto shortened = [units](uint32_t length) {
        if (length > 0 && isHighSurrogate(units[length - 1])) {
            --length; // never half a character
        }
        while (length > 0 && isBlank(units[length - 1])) {
            --length;
        }
        std::vector<uint16_t> text(units, units + length);
        text.push_back(kEllipsis);
        return text;
    };
    // More text never takes less room, so the longest beginning that fits is found by halving.
    uint32_t fitting = 0;
    uint32_t tooLong = count;
    while (tooLong - fitting > 1) {
        const uint32_t middle = fitting + (tooLong - fitting) / 2;
        const std::vector<uint16_t> candidate = shortened(middle);
        const Measurement measurement = measure(candidate.data(), static_cast<uint32_t>(candidate.size()),
                                                faceName, fontHeight, alignment, width, height);
        if (fits(measurement, width, height)) {
            fitting = middle;
        } else {
            tooLong = middle;
        }
    }
    return shortened(fitting);
}

} // namespace Vavavo
