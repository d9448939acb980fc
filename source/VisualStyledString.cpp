#include "VisualStyledString.h"

#include "Tools/VisualErrorHandling.h"
#include "VisualFontDescription.h"
#include "VisualGraphics.h"
#include "VisualTextLayout.h"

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
    VisualString::operator=(characters);
}

void VisualStyledString::setStyle(const VisualStringStyle& newStyle) {
    style = newStyle;
}

PixelSize VisualStyledString::bitmapPixelRect(uint32_t maxWidth, uint32_t maxHeight) {
    const VisualStringStyle usedStyle = style;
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
    size.width = measurement.right > 0 ? static_cast<uint32_t>(measurement.right) : 0;
    size.height = measurement.bottom > 0 ? static_cast<uint32_t>(measurement.bottom) : 0;
    return size;
}

} // namespace Vavavo
