/*
 * Measures how many pixels a string needs in its style. bitmapPixelRect fills in missing limits
 * from the canvas, turns the style's font name and point size into a face name and cell height,
 * has VisualTextLayout measure the text, and lets limitToStyle shrink the result when the style
 * sets a maximum height. The other methods copy the string or replace its characters or its style.
 */
#include "VisualStyledString.h"

#include "Tools/VisualErrorHandling.h"
#include "VisualFontDescription.h"
#include "VisualGraphics.h"
#include "VisualTextLayout.h"

#include <algorithm>
#include <string>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\VisualStyledString";
constexpr const char* kFunctionName = "Vavavo::VisualStyledString::bitmapPixelRect";

VisualTextLayout::Alignment alignmentOf(const VisualStringStyle& style) {
    switch (style.horizontalAlignment) {
    case VisualStringStyle::kCentered:
        return VisualTextLayout::kAlignCenter;
    case VisualStringStyle::kRightAligned:
        return VisualTextLayout::kAlignRight;
    default:
        return VisualTextLayout::kAlignLeft;
    }
}

} // namespace

VisualStyledString::VisualStyledString() = default;

VisualStyledString::VisualStyledString(const VisualStyledString& other) = default;

VisualStyledString& VisualStyledString::operator=(const VisualStyledString& other) = default;

VisualStyledString::~VisualStyledString() = default;

VisualStyledString* VisualStyledString::clone() const {
    return new VisualStyledString(*this);
}

void VisualStyledString::setString(const VisualString& other) {
    VisualString characters(other.getCodeUnits(), static_cast<int32_t>(other.getLength()));
    // The new characters arrive with an identity of their own: keep ours (and our data).
    static_cast<VisualObject&>(characters) = static_cast<const VisualObject&>(*this);
    // The base class assignment is named explicitly: it replaces the string part and leaves style,
    // a member of this class, untouched.
    VisualString::operator=(characters);
}

void VisualStyledString::setStyle(const VisualStringStyle& newStyle) {
    style = newStyle;
}

PixelSize VisualStyledString::bitmapPixelRect(uint32_t maxWidth, uint32_t maxHeight) {
    const VisualStringStyle usedStyle = style;
    // Without graphics a limit of 0 stays 0 and is passed on to measure as it is.
    VisualGraphics* graphics = VisualGraphics::getInstance();
    if (maxWidth == 0 && graphics != nullptr) {
        maxWidth = graphics->getCanvasPixelWidth();
    }
    if (maxHeight == 0 && graphics != nullptr) {
        maxHeight = graphics->getCanvasPixelHeight();
    }
    const std::string faceName =
        VisualFontDescription::faceNameFor(usedStyle.fontName, kSourcePath, 230, kFunctionName);
    const int32_t fontHeight = VisualFontDescription::cellHeightForPoints(
        usedStyle.fontSize, VisualTextLayout::getVerticalDotsPerInch());
    const VisualTextLayout::Measurement measurement =
        VisualTextLayout::measure(getCodeUnits(), getLength(), faceName.c_str(), fontHeight,
                                  alignmentOf(usedStyle), maxWidth, maxHeight);
    // A font that was not created or a height of 0 is logged but does not end the measurement;
    // only a result of 0 does.
    if (!measurement.fontCreated) {
        VisualErrorHandling::writeLogFormat("Err after CreateFontIndirect() in file: %s (line: %d) [%s])",
                                            kSourcePath, 240, kFunctionName);
    }
    if (measurement.bottom == 0) {
        VisualErrorHandling::writeLogFormat("Err (textDrawRect.bottom == 0) in file: %s (line: %d) [%s])",
                                            kSourcePath, 276, kFunctionName);
    }
    if (measurement.result == 0) {
        VisualErrorHandling::writeLogFormat("Err (drawTextResult == 0) in file: %s (line: %d) [%s])",
                                            kSourcePath, 280, kFunctionName);
        return PixelSize();
    }
    PixelSize size;
    // A negative edge becomes 0; cast directly, it would wrap to a huge unsigned size.
    size.width = measurement.right > 0 ? static_cast<uint32_t>(measurement.right) : 0;
    size.height = measurement.bottom > 0 ? static_cast<uint32_t>(measurement.bottom) : 0;
    if (usedStyle.maxPixelHeight > 0) {
        // maxWidth may by now be the canvas width, so the width can be cut to the canvas even if
        // the caller passed 0.
        limitToStyle(size, usedStyle, faceName.c_str(), fontHeight, maxWidth);
    }
    return size;
}

void VisualStyledString::limitToStyle(PixelSize& size, const VisualStringStyle& usedStyle,
                                      const char* faceName, int32_t fontHeight, uint32_t maxWidth) {
    // The whole lines that fit, at least one; the rest is cut with an ellipsis when it is drawn.
    static const uint16_t kSampleLine[] = {'T', 'g'};
    const VisualTextLayout::Measurement line =
        VisualTextLayout::measure(kSampleLine, 2, faceName, fontHeight, alignmentOf(usedStyle), maxWidth, 0);
    // The test for a positive line height also guards the division below. Text no taller than the
    // limit keeps its measured height.
    if (line.bottom > 0 && size.height > usedStyle.maxPixelHeight) {
        const uint32_t lineHeight = static_cast<uint32_t>(line.bottom);
        // Integer division counts whole lines: a limit of 50 with lines of 20 gives 2 lines, so 40
        // pixels. A limit of 15 gives 0 lines, raised to 1, so the height is 20 and exceeds the
        // limit.
        size.height = std::max<uint32_t>(1, usedStyle.maxPixelHeight / lineHeight) * lineHeight;
    }
    // A maxWidth of 0 here means that neither the caller nor the canvas gave a width, so the
    // measured one stays.
    if (maxWidth > 0 && size.width > maxWidth) {
        size.width = maxWidth;
    }
}

} // namespace Vavavo
