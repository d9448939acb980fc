#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vavavo {

/// The installed fonts, listed for the settings dialog, and the activation of the font the plug-in
/// can carry in its module. Host thread.
class VisualFontManager {
public:
    /// activateFont: the embedded font was added, the font was installed already, or neither.
    static constexpr int kFontActivated = 1;
    static constexpr int kFontAlreadyInstalled = 2;
    static constexpr int kFontActivationFailed = 3;
    /// Size of a listed name with its terminator.
    static constexpr size_t kFontNameSize = 64;

    static VisualFontManager* getInstance();
    static void dispose();

    /// Empties the list, then lists every installed outline font family of Western text.
    void gatherSystemFontNames();
    /// Ascending byte-wise order.
    void sortFontNames();
    void resetFontNameIterator();
    /// Copies the name at the read position into name (capacity bytes, cut at a character boundary,
    /// always terminated) and advances; false at the end of the list (name untouched).
    bool getNextFontName(char* name, size_t capacity);
    uint32_t getFontNameCount() const { return static_cast<uint32_t>(fontNames.size()); }

    /// Whether a font family of exactly this face name is installed (deviceContext: Windows' device
    /// context to ask; null asks the graphics core's).
    static bool isFontAvailable(void* deviceContext, const char* faceName);
    /// Whether name is the face name of the embedded font, "Zivevov".
    static bool isEmbeddedFontName(const char* name);
    /// kFontAlreadyInstalled when the family is installed; else adds the embedded font of the module's
    /// resources: kFontActivated, or kFontActivationFailed (logged) when there is none or it fails.
    static int activateFont(const char* name);

    VisualFontManager(const VisualFontManager&) = delete;
    VisualFontManager& operator=(const VisualFontManager&) = delete;

private:
    VisualFontManager();
    ~VisualFontManager();

    std::vector<std::array<char, kFontNameSize>> fontNames;
    uint16_t readPosition = 0;
};

} // namespace Vavavo
