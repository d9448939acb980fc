#pragma once

#include "PixelSize.h"
#include "Tools/VisualString.h"
#include "VisualStringStyle.h"

#include <cstdint>

namespace Vavavo {

/// A string together with the style it is drawn in; becomes a texture through the texture container.
class VisualStyledString : public VisualString {
public:
    /// No text, default style.
    VisualStyledString();
    VisualStyledString(const VisualStyledString& other);
    VisualStyledString& operator=(const VisualStyledString& other);
    ~VisualStyledString() override;

    VisualStyledString* clone() const override;

    /// The characters become a copy of the other string's UTF-16 units; identity and style stay.
    void setString(const VisualString& other);
    void setStyle(const VisualStringStyle& style);
    const VisualStringStyle& getStyle() const { return style; }
    VisualStringStyle& getStyle() { return style; }

    /// The pixel size of the text in its style, wrapped at maxWidth; 0 stands for the canvas width
    /// (maxWidth) or height (maxHeight). The height is what the text needs, unless the style limits
    /// it: then the whole lines that fit in the style's maxPixelHeight, no wider than maxWidth (the
    /// text is cut with an ellipsis when it is drawn at that size). 0 x 0 when it cannot be measured
    /// (logged). Render thread.
    PixelSize bitmapPixelRect(uint32_t maxWidth, uint32_t maxHeight);

private:
    /// Cuts size to the style's maxPixelHeight in whole lines and to maxWidth.
    static void limitToStyle(PixelSize& size, const VisualStringStyle& usedStyle, const char* faceName,
                             int32_t fontHeight, uint32_t maxWidth);

    VisualStringStyle style;
};

} // namespace Vavavo
