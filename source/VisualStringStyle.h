#pragma once

#include "RGBAColor.h"
#include "VisualObject.h"

#include <cstdint>

namespace Vavavo {

/// How a styled string looks: face name, size in points, colour, horizontal alignment, and how tall
/// it may grow.
class VisualStringStyle : public VisualObject {
public:
    static constexpr int32_t kLeftAligned = 0;
    static constexpr int32_t kCentered = 1;
    static constexpr int32_t kRightAligned = 2;
    static constexpr uint32_t kFontNameSize = 512;

    /// "Tahoma", 16 points, white opaque, left aligned, as tall as the text needs.
    VisualStringStyle();
    VisualStringStyle(const VisualStringStyle& other);
    VisualStringStyle& operator=(const VisualStringStyle& other);
    ~VisualStringStyle() override;

    VisualStringStyle* clone() const override;

    /// Copies the name into fontName, cut at the last whole UTF-8 character that fits; null gives "".
    void setFontName(const char* name);

    char fontName[kFontNameSize];
    double fontSize = 16.0;
    RGBAColor fontColor = RGBAColor(1.0, 1.0, 1.0, 1.0);
    /// kLeftAligned, kCentered or kRightAligned; other values draw left aligned.
    int32_t horizontalAlignment = kLeftAligned;
    /// 0: the text takes as many lines as it needs, and a word wider than the line widens it. Else
    /// the text keeps the whole lines that fit in this many pixels (at least one), no wider than the
    /// width it is wrapped at, and what is left out is replaced by an ellipsis.
    uint32_t maxPixelHeight = 0;
};

} // namespace Vavavo
