/*
 * Turns a font name and a point size from a style into values the system's font calls accept: a
 * face name of limited length and a height in pixels. Nothing is stored between calls.
 */
#include "VisualFontDescription.h"

#include "Tools/VisualErrorHandling.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Vavavo {

std::string VisualFontDescription::faceNameFor(const char* fontName, const char* sourcePath, int line,
                                               const char* functionName) {
    const char* name = fontName != nullptr ? fontName : "";
    size_t length = std::strlen(name);
    // The two limits are one byte apart: 31 bytes pass whole, 32 are cut, 33 give the fallback
    // name.
    if (length > kMaxFontNameLength) {
        VisualErrorHandling::writeLogFormat(
            "length of fontName must not exceed 32 characters but is %d in file: %s (line: %d) [%s])",
            static_cast<int>(length), sourcePath, line, functionName);
        return kFallbackFaceName;
    }
    // A 32-byte name keeps its first 31 bytes; a cut character would make the name invalid text.
    if (length > kMaxFaceNameLength) {
        length = kMaxFaceNameLength;
        // Bytes of the form 10xxxxxx continue a character. If a two-byte character fills bytes 30
        // and 31, the cut at 31 hits its second byte and the length drops to 30.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    return std::string(name, length);
}

int32_t VisualFontDescription::cellHeightForPoints(double points, int32_t dotsPerInch) {
    int32_t wholePoints = 0;
    // NaN and values beyond 32 bits are sorted out before the cast, whose result would be
    // undefined for them.
    if (std::isnan(points)) {
        wholePoints = 0;
    } else if (points >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        wholePoints = std::numeric_limits<int32_t>::max();
    } else if (points <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        wholePoints = std::numeric_limits<int32_t>::min();
    } else {
        wholePoints = static_cast<int32_t>(points);
    }
    // 12 points at 96 dots per inch give 12 * 96 / 72 = 16 pixels.
    return multiplyDivide(wholePoints, dotsPerInch, 72);
}

int32_t VisualFontDescription::multiplyDivide(int32_t number, int32_t numerator, int32_t denominator) {
    if (denominator == 0) {
        return -1;
    }
    const int64_t product = static_cast<int64_t>(number) * numerator;
    const int64_t half = denominator > 0 ? denominator / 2 : -(denominator / 2);
    // Widened before the sign change, because the smallest 32-bit value has no positive
    // counterpart in 32 bits.
    const int64_t divisor = denominator > 0 ? denominator : -static_cast<int64_t>(denominator);
    const bool negative = (product < 0) != (denominator < 0);
    // Rounding works on the magnitude and the sign returns afterwards, so both signs round alike:
    // 1056 / 72 becomes (1056 + 36) / 72 = 15, and -1056 gives -15.
    const int64_t magnitude = (product < 0 ? -product : product) + half;
    int64_t result = magnitude / divisor;
    if (negative) {
        result = -result;
    }
    if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min()) {
        return -1;
    }
    return static_cast<int32_t>(result);
}

} // namespace Vavavo
