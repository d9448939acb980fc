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
    /// (maxWidth) or height (maxHeight). The height is what the text needs. 0 x 0 when it cannot be
    /// measured (logged). Render thread.
    PixelSize bitmapPixelRect(uint32_t maxWidth, uint32_t maxHeight);

private:
    VisualStringStyle style;
};

} // namespace Vavavo
