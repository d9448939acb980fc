// Text bitmaps of the graphics facade: the system's text engine draws, this part chooses the font,
// the colour and the alignment and turns the drawing into opaque pixels on a transparent ground.
#include "VisualGraphics.h"

#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualString.h"
#include "VisualFontDescription.h"
#include "VisualTextLayout.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\VisualGraphics";
constexpr const char* kFunctionName = "Vavavo::VisualGraphics::getStringBitmapData";

/// A colour component 0.0 ... 1.0 as a byte, truncated; values outside (and NaN) are clamped.
uint8_t colorByte(double component) {
    const double scaled = component * 255.0;
    if (!(scaled > 0.0)) {
        return 0;
    }
    if (scaled >= 255.0) {
        return 255;
    }
    return static_cast<uint8_t>(scaled);
}

VisualTextLayout::Alignment alignmentNamed(const char* alignment) {
    if (alignment != nullptr && std::strcmp(alignment, "center") == 0) {
        return VisualTextLayout::kAlignCenter;
    }
    if (alignment != nullptr && std::strcmp(alignment, "right") == 0) {
        return VisualTextLayout::kAlignRight;
    }
    return VisualTextLayout::kAlignLeft;
}

/// The text was drawn on black: whatever has colour is text (its antialiased edges included) and
/// becomes opaque, the rest transparent.
void applyTextAlpha(uint32_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        pixels[i] = (pixels[i] & 0x00FFFFFFu) != 0 ? (pixels[i] | 0xFF000000u) : 0u;
    }
}

} // namespace

bool VisualGraphics::getStringBitmapData(const VisualString& text, uint32_t width, uint32_t height,
                                         const char* fontName, double fontSize, double red, double green,
                                         double blue, const char* alignment, uint32_t* pixels) {
    if (pixels == nullptr) {
        VisualErrorHandling::writeLogFormat("Err: no buffer for the text bitmap in file: %s (line: %d) [%s])",
                                            kSourcePath, 2490, kFunctionName);
        return false;
    }
    // A bitmap without pixels, or one whose byte count does not fit memory, cannot be made.
    const bool sizeFits = width > 0 && height > 0 &&
                          static_cast<uint64_t>(width) * height <= std::numeric_limits<size_t>::max() / 4;
    if (!sizeFits) {
        VisualErrorHandling::writeLogFormat("err after CreateDIBSection() in file: %s (line: %d) [%s])",
                                            kSourcePath, 2505, kFunctionName);
        return false;
    }
    stringBitmapsRenderedCount.fetch_add(1, std::memory_order_relaxed);
    const std::string faceName =
        VisualFontDescription::faceNameFor(fontName, kSourcePath, 2541, kFunctionName);
    const int32_t fontHeight =
        VisualFontDescription::cellHeightForPoints(fontSize, VisualTextLayout::getVerticalDotsPerInch());
    if (!VisualTextLayout::render(text.getCodeUnits(), text.getLength(), faceName.c_str(), fontHeight,
                                  alignmentNamed(alignment), colorByte(red), colorByte(green),
                                  colorByte(blue), width, height, pixels)) {
        VisualErrorHandling::writeLogFormat("err after CreateDIBSection() in file: %s (line: %d) [%s])",
                                            kSourcePath, 2505, kFunctionName);
        return false;
    }
    applyTextAlpha(pixels, static_cast<size_t>(width) * height);
    return true;
}

} // namespace Vavavo
