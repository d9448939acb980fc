/*
 * Holds a text style as a value whose font name lives inside the object in a fixed buffer, so
 * copies duplicate the bytes and share no name memory. setFontName keeps that buffer
 * zero-terminated.
 */
#include "VisualStringStyle.h"

#include <cstring>

namespace Vavavo {

VisualStringStyle::VisualStringStyle() : fontName() {
    setFontName("Tahoma");
}

VisualStringStyle::VisualStringStyle(const VisualStringStyle& other)
    : VisualObject(other), fontName(), fontSize(other.fontSize), fontColor(other.fontColor),
      horizontalAlignment(other.horizontalAlignment), maxPixelHeight(other.maxPixelHeight) {
    std::memcpy(fontName, other.fontName, sizeof(fontName));
}

VisualStringStyle& VisualStringStyle::operator=(const VisualStringStyle& other) {
    if (this != &other) {
        VisualObject::operator=(other);
        std::memcpy(fontName, other.fontName, sizeof(fontName));
        fontSize = other.fontSize;
        fontColor = other.fontColor;
        horizontalAlignment = other.horizontalAlignment;
        maxPixelHeight = other.maxPixelHeight;
    }
    return *this;
}

VisualStringStyle::~VisualStringStyle() = default;

VisualStringStyle* VisualStringStyle::clone() const {
    return new VisualStringStyle(*this);
}

void VisualStringStyle::setFontName(const char* name) {
    // Clearing the whole buffer first supplies the terminator for the copy below, and leaves an
    // empty name for null.
    std::memset(fontName, 0, sizeof(fontName));
    if (name == nullptr) {
        return;
    }
    size_t length = std::strlen(name);
    if (length >= sizeof(fontName)) {
        length = sizeof(fontName) - 1;
        // Never keep the first bytes of a character whose last bytes did not fit.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
            // A three-byte character starting at byte 510 would need byte 512: length goes from
            // 511 to 510, and the character is dropped whole.
            --length;
        }
    }
    std::memcpy(fontName, name, length);
}

} // namespace Vavavo
