#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vavavo {

/// The system's text engine behind the styled strings and the font manager: measures and draws
/// UTF-16 text wrapped at word boundaries, with tabs expanded and no prefix characters, in a font
/// chosen by face name and cell height, and lists and adds fonts. Render thread only.
/// Windows: GDI. Linux: Pango on Cairo with fontconfig.
class VisualTextLayout {
public:
    enum Alignment : int32_t { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

    /// What measuring found, in the terms of the system's text measuring.
    struct Measurement {
        /// False when the font could not be made; the text was then measured in a default font.
        bool fontCreated = false;
        /// Height of the text as the measuring call returns it; 0 when it failed.
        int32_t result = 0;
        /// The rectangle of the wrapped text, from (0, 0).
        int32_t right = 0;
        int32_t bottom = 0;
    };

    /// Vertical dots per inch of the display the text is drawn for (96 when it tells nothing).
    static int32_t getVerticalDotsPerInch();

    /// Measures count units wrapped at maxWidth pixels. fontHeight > 0 is the cell height in pixels,
    /// < 0 the character height, 0 the system's default. A word wider than maxWidth widens the result;
    /// the height is as large as the text needs, whatever maxHeight says.
    static Measurement measure(const uint16_t* units, uint32_t count, const char* faceName,
                               int32_t fontHeight, Alignment alignment, uint32_t maxWidth,
                               uint32_t maxHeight);

    /// Draws count units in the colour (red, green, blue) on black into width x height words 0x00RRGGBB,
    /// rows from the bottom up, wrapped and aligned within the width. Text that needs more room than
    /// the rectangle is cut after the last character that fits with an ellipsis after it (fittedUnits).
    /// False when no bitmap of that size can be made: pixels are then untouched.
    static bool render(const uint16_t* units, uint32_t count, const char* faceName, int32_t fontHeight,
                       Alignment alignment, uint8_t red, uint8_t green, uint8_t blue, uint32_t width,
                       uint32_t height, uint32_t* pixels);

    /// The units to draw in a width x height rectangle: all count units when they fit (as measure
    /// finds them at that width) or cannot be measured, else the longest beginning of them that fits
    /// with an ellipsis (U+2026) after it, its trailing blanks dropped; the ellipsis alone when nothing
    /// fits. Portable: it measures with measure.
    static std::vector<uint16_t> fittedUnits(const uint16_t* units, uint32_t count, const char* faceName,
                                             int32_t fontHeight, Alignment alignment, uint32_t width,
                                             uint32_t height);

    /// The UTF-8 names of the installed outline font families that cover Western text, as the system
    /// lists them (unsorted, each once).
    static std::vector<std::string> listFontFamilies();

    /// Whether a font family of exactly this face name (letter case aside) is installed. deviceContext
    /// is the one the graphics core lends (Windows); Linux needs none.
    static bool isFontFamilyInstalled(void* deviceContext, const char* faceName);

    /// The family of the installed face the text engine draws for this face name (the name itself when
    /// installed, else the face the system substitutes); "" when it cannot tell.
    static std::string resolveFontFamily(const char* faceName);

    /// Makes the fonts of a font file held in memory usable by this process until it ends; the number
    /// of fonts added, 0 on failure.
    static uint32_t addPrivateFont(const uint8_t* data, uint32_t size);
};

} // namespace Vavavo
