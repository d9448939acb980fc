// Windows: measures and draws text with GDI (DrawText into a 32-bit DIB section on a memory device
// context compatible with the graphics core's), lists font families with EnumFontFamiliesEx and adds
// private fonts with AddFontMemResourceEx. GDI objects live only within each call.
#include "VisualTextLayout.h"

#include "Tools/VisualTextConversion.h"
#include "VisualGraphicsCore.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

namespace Vavavo {

namespace {

constexpr int32_t kDefaultDotsPerInch = 96;
// Shared by measure and render so that both break lines alike. DT_NOPREFIX keeps an ampersand as
// text; without it the ampersand would vanish and underline the next character.
constexpr UINT kDrawFlags = DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK;

UINT alignmentFlags(VisualTextLayout::Alignment alignment) {
    if (alignment == VisualTextLayout::kAlignCenter) {
        return DT_CENTER;
    }
    if (alignment == VisualTextLayout::kAlignRight) {
        return DT_RIGHT;
    }
    // Left alignment is GDI's default, DT_LEFT, whose value is 0.
    return 0;
}

/// faceName in UTF-16, cut to what the face-name field holds.
void copyFaceName(const char* faceName, WCHAR (&target)[LF_FACESIZE]) {
    // Clearing the whole field first means an early return leaves an empty name, with which GDI
    // picks a font by the other attributes, and a shorter name is already terminated.
    std::memset(target, 0, sizeof(target));
    if (faceName == nullptr || faceName[0] == '\0') {
        return;
    }
    const size_t byteCount = std::strlen(faceName);
    uint16_t units[LF_FACESIZE * 4] = {};
    const size_t needed = VisualTextConversion::utf8ToUtf16(faceName, byteCount, nullptr, 0);
    // LF_FACESIZE is 32, so the buffer holds 128 units. A longer name is dropped whole, not cut,
    // since the conversion would fail on a buffer that is too small.
    if (needed == 0 || needed > sizeof(units) / sizeof(units[0])) {
        return;
    }
    VisualTextConversion::utf8ToUtf16(faceName, byteCount, units, needed);
    // The last element stays zero as the terminator: a name of 40 units keeps 31, or 30 if the
    // 31st is the first half of a pair.
    size_t count = std::min<size_t>(needed, LF_FACESIZE - 1);
    // Never end on the first half of a surrogate pair.
    if (count < needed && units[count - 1] >= 0xD800 && units[count - 1] <= 0xDBFF) {
        --count;
    }
    for (size_t i = 0; i < count; ++i) {
        target[i] = static_cast<WCHAR>(units[i]);
    }
}

/// The logical font of the text: chosen by cell height (a positive height), antialiased outlines.
HFONT createFont(const char* faceName, int32_t fontHeight) {
    LOGFONTW font = {};
    font.lfHeight = fontHeight;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_OUTLINE_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = ANTIALIASED_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    copyFaceName(faceName, font.lfFaceName);
    return CreateFontIndirectW(&font);
}

// Caps instead of casting directly: 0xFFFFFFFF becomes 2147483647, where a plain cast would give
// -1 and turn the rectangle inside out.
LONG toLong(uint32_t value) {
    return static_cast<LONG>(std::min<uint32_t>(value, INT_MAX));
}

int CALLBACK collectFamily(const LOGFONTW* logicalFont, const TEXTMETRICW*, DWORD fontType,
                           LPARAM parameter) {
    if ((fontType & RASTER_FONTTYPE) != 0) {
        return 1;
    }
    // The family's name, as a face name selects it; a name with "@" is the family's vertical form for
    // East Asian text, no family of its own.
    auto* names = reinterpret_cast<std::vector<std::string>*>(parameter);
    const auto* family = reinterpret_cast<const uint16_t*>(logicalFont->lfFaceName);
    size_t length = 0;
    while (length < LF_FACESIZE && family[length] != 0) {
        ++length;
    }
    if (length == 0 || family[0] == u'@') {
        return 1;
    }
    std::string name(VisualTextConversion::utf16ToUtf8(family, length, nullptr, 0), '\0');
    if (!name.empty()) {
        VisualTextConversion::utf16ToUtf8(family, length, &name[0], name.size());
        names->push_back(name);
    }
    return 1;
}

// Being called at all is the answer, so it sets the caller's flag and returns 0 to stop at the
// first match.
int CALLBACK noteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM parameter) {
    *reinterpret_cast<bool*>(parameter) = true;
    return 0;
}

/// The graphics core's device context, lent for the length of a call.
class LentDeviceContext {
public:
    // Without a core the context stays null, and callers must handle that. The destructor gives
    // the context back on every return path, so users need no release of their own.
    LentDeviceContext() : core(VisualGraphicsCore::getInstance()) {
        if (core != nullptr) {
            context = static_cast<HDC>(core->getDeviceContext());
        }
    }
    ~LentDeviceContext() {
        if (core != nullptr && context != nullptr) {
            core->releaseDeviceContext(context);
        }
    }
    LentDeviceContext(const LentDeviceContext&) = delete;
    LentDeviceContext& operator=(const LentDeviceContext&) = delete;
    HDC get() const { return context; }

private:
    VisualGraphicsCore* core = nullptr;
    HDC context = nullptr;
};

} // namespace

int32_t VisualTextLayout::getVerticalDotsPerInch() {
    LentDeviceContext deviceContext;
    if (deviceContext.get() == nullptr) {
        return kDefaultDotsPerInch;
    }
    const int dotsPerInch = GetDeviceCaps(deviceContext.get(), LOGPIXELSY);
    return dotsPerInch > 0 ? dotsPerInch : kDefaultDotsPerInch;
}

VisualTextLayout::Measurement VisualTextLayout::measure(const uint16_t* units, uint32_t count,
                                                        const char* faceName, int32_t fontHeight,
                                                        Alignment alignment, uint32_t maxWidth,
                                                        uint32_t maxHeight) {
    Measurement measurement;
    LentDeviceContext deviceContext;
    // A null context from the core is accepted here: CreateCompatibleDC then makes one compatible
    // with the screen, so measuring works without a graphics core.
    HDC memoryContext = CreateCompatibleDC(deviceContext.get());
    if (memoryContext == nullptr) {
        return measurement;
    }
    HFONT font = createFont(faceName, fontHeight);
    // A failed font does not stop the measurement; the context's default font is used and the
    // caller can tell from this flag.
    measurement.fontCreated = font != nullptr;
    HGDIOBJ previousFont = font != nullptr ? SelectObject(memoryContext, font) : nullptr;
    RECT rectangle = {0, 0, toLong(maxWidth), toLong(maxHeight)};
    static const uint16_t kNoText[1] = {0};
    // Null text counts as length 0 whatever count says, and DrawTextW then gets a valid pointer to
    // an empty string.
    const int length = units != nullptr ? static_cast<int>(std::min<uint32_t>(count, INT_MAX)) : 0;
    // DT_CALCRECT draws nothing and rewrites the rectangle. The width guides word breaking, but
    // the height is no limit: text with many lines can give a bottom beyond maxHeight.
    measurement.result =
        DrawTextW(memoryContext, reinterpret_cast<LPCWSTR>(units != nullptr ? units : kNoText), length,
                  &rectangle, kDrawFlags | DT_CALCRECT | alignmentFlags(alignment));
    measurement.right = rectangle.right - rectangle.left;
    measurement.bottom = rectangle.bottom - rectangle.top;
    // A font must not be deleted while selected, so the old one goes back first.
    if (previousFont != nullptr) {
        SelectObject(memoryContext, previousFont);
    }
    if (font != nullptr) {
        DeleteObject(font);
    }
    DeleteDC(memoryContext);
    return measurement;
}

bool VisualTextLayout::render(const uint16_t* units, uint32_t count, const char* faceName, int32_t fontHeight,
                              Alignment alignment, uint8_t red, uint8_t green, uint8_t blue, uint32_t width,
                              uint32_t height, uint32_t* pixels) {
    // The upper limits keep the casts to LONG positive; a negative height would also turn the
    // bitmap's row order over.
    if (pixels == nullptr || width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
        return false;
    }
    LentDeviceContext deviceContext;
    HDC memoryContext = CreateCompatibleDC(deviceContext.get());
    if (memoryContext == nullptr) {
        return false;
    }
    // 32 bits per pixel with explicit masks, rows from the bottom up (positive height).
    BITMAPV5HEADER header = {};
    header.bV5Size = sizeof(header);
    header.bV5Width = static_cast<LONG>(width);
    header.bV5Height = static_cast<LONG>(height);
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    // The section's memory belongs to the bitmap, so bits is valid only until DeleteObject. At 32
    // bits per pixel rows need no padding, which lets the code below treat it as one run of width
    // * height pixels.
    HBITMAP bitmap = CreateDIBSection(memoryContext, reinterpret_cast<const BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
        DeleteDC(memoryContext);
        return false;
    }
    // Widening before the multiplication matters in 64-bit builds: 70000 by 70000 is
    // 4,900,000,000, which does not fit in 32 bits.
    const size_t pixelCount = static_cast<size_t>(width) * height;
    // Black is the background that antialiased edges blend into, and untouched pixels come out as
    // 0.
    std::memset(bits, 0, pixelCount * 4);
    HGDIOBJ previousBitmap = SelectObject(memoryContext, bitmap);
    // The default opaque mode would fill a box of background colour behind the glyphs.
    SetBkMode(memoryContext, TRANSPARENT);
    HFONT font = createFont(faceName, fontHeight);
    HGDIOBJ previousFont = font != nullptr ? SelectObject(memoryContext, font) : nullptr;
    SetTextColor(memoryContext, RGB(red, green, blue));
    RECT rectangle = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    // Text that needs more room than the rectangle ends in an ellipsis where it is cut.
    const std::vector<uint16_t> fitted =
        fittedUnits(units, units != nullptr ? count : 0, faceName, fontHeight, alignment, width, height);
    const int length = static_cast<int>(std::min<size_t>(fitted.size(), INT_MAX));
    if (length > 0) {
        DrawTextW(memoryContext, reinterpret_cast<LPCWSTR>(fitted.data()), length, &rectangle,
                  kDrawFlags | alignmentFlags(alignment));
    }
    // GDI may queue drawing calls; they must finish before the section's memory is read directly.
    GdiFlush();

    // The section's rows run from the bottom already; GDI leaves its alpha bits undefined.
    const auto* source = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < pixelCount; ++i) {
        // Each result is 0x00RRGGBB: a pixel fully covered by text of red 0x12, green 0x34, blue
        // 0x56 gives 0x00123456. The first pixel written is the bottom left one.
        pixels[i] = source[i] & 0x00FFFFFFu;
    }

    if (previousFont != nullptr) {
        SelectObject(memoryContext, previousFont);
    }
    if (font != nullptr) {
        DeleteObject(font);
    }
    // The bitmap, like the font, has to leave the context before it can be deleted, and the
    // context goes last.
    SelectObject(memoryContext, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(memoryContext);
    return true;
}

std::vector<std::string> VisualTextLayout::listFontFamilies() {
    std::vector<std::string> names;
    LentDeviceContext deviceContext;
    HDC context = deviceContext.get();
    if (context == nullptr) {
        return names;
    }
    LOGFONTW pattern = {};
    // The face name stays empty, which asks for all families that have this character set.
    pattern.lfCharSet = ANSI_CHARSET;
    EnumFontFamiliesExW(context, &pattern, collectFamily, reinterpret_cast<LPARAM>(&names), 0);
    // A family can be reported once per script it covers.
    std::set<std::string> seen;
    // insert reports false for a name already seen, so the first occurrence stays and the order of
    // enumeration is kept. The set is captured by reference because the algorithm may copy the
    // predicate.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&seen](const std::string& name) { return !seen.insert(name).second; }),
                names.end());
    return names;
}

bool VisualTextLayout::isFontFamilyInstalled(void* deviceContext, const char* faceName) {
    if (faceName == nullptr || faceName[0] == '\0') {
        return false;
    }
    LentDeviceContext lent;
    // The caller's context takes precedence and is not released here; only the lent one is.
    HDC context = deviceContext != nullptr ? static_cast<HDC>(deviceContext) : lent.get();
    if (context == nullptr) {
        return false;
    }
    // A name the face-name field cannot hold names no installed family.
    const size_t unitCount = VisualTextConversion::utf8ToUtf16(faceName, std::strlen(faceName), nullptr, 0);
    // The limit is 31 units plus the terminator. Without this check copyFaceName would cut a
    // longer name, and the shortened one could match another family.
    if (unitCount == 0 || unitCount >= LF_FACESIZE) {
        return false;
    }
    LOGFONTW pattern = {};
    pattern.lfCharSet = ANSI_CHARSET;
    copyFaceName(faceName, pattern.lfFaceName);
    bool found = false;
    EnumFontFamiliesExW(context, &pattern, noteFamily, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

std::string VisualTextLayout::resolveFontFamily(const char* faceName) {
    if (faceName == nullptr || faceName[0] == '\0') {
        return std::string();
    }
    LentDeviceContext lent;
    HDC context = lent.get();
    if (context == nullptr) {
        return std::string();
    }
    // The face the font mapper picks for the name is what the text is drawn with.
    HFONT font = createFont(faceName, 32);
    if (font == nullptr) {
        return std::string();
    }
    HGDIOBJ previous = SelectObject(context, font);
    wchar_t face[LF_FACESIZE] = {};
    const int length = GetTextFaceW(context, LF_FACESIZE, face);
    SelectObject(context, previous);
    DeleteObject(font);
    if (length <= 1) {
        return std::string();
    }
    const auto* units = reinterpret_cast<const uint16_t*>(face);
    const size_t unitCount = static_cast<size_t>(length - 1);
    std::string family(VisualTextConversion::utf16ToUtf8(units, unitCount, nullptr, 0), '\0');
    if (!family.empty()) {
        VisualTextConversion::utf16ToUtf8(units, unitCount, &family[0], family.size());
    }
    return family;
}

uint32_t VisualTextLayout::addPrivateFont(const uint8_t* data, uint32_t size) {
    if (data == nullptr || size == 0) {
        return 0;
    }
    DWORD fontCount = 0;
    // The system copies the data, so the caller may free it after a successful call. The handle is
    // not kept, so the fonts stay loaded until the process ends.
    HANDLE fonts = AddFontMemResourceEx(const_cast<uint8_t*>(data), size, nullptr, &fontCount);
    // One block can hold several fonts, so the result may exceed 1; 0 means none was added.
    return fonts != nullptr && fontCount > 0 ? static_cast<uint32_t>(fontCount) : 0;
}

} // namespace Vavavo
