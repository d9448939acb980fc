#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vavavo {

/// What the settings sheet shows when it opens (VisualSettingsController reads it from the
/// preferences): the page, the items and selection of every list, the swatches and the switches. Both
/// platforms' sheets fill their controls from it; the Linux sheet receives it as text.
struct VisualSettingsState {
    static constexpr int32_t kPageCount = 5;
    /// No item selected.
    static constexpr int32_t kNoSelection = -1;

    /// A page with a font list and a size list. Each list shows what the show uses: a stored face that
    /// is not installed leads the font list, with the face it resolves to ("Verdana (DejaVu Sans)"),
    /// and a stored size the sizes lack takes its place among them. The indexes count in these lists.
    struct TextPage {
        int32_t fontIndex = 0;
        int32_t sizeIndex = 1;
        /// 0xRRGGBB.
        uint32_t color = 0;
        bool shown = true;
        /// The stored face when it is not installed; empty otherwise.
        std::string unlistedFont;
        /// The installed face the stored one resolves to; empty when unknown.
        std::string unlistedFontFace;
        /// The stored size when the sizes lack it; 0 otherwise.
        int32_t unlistedSize = 0;

        /// The font list's items: the unlisted face first (if any), then the installed families.
        std::vector<std::string> listedFonts(const std::vector<std::string>& installed) const;
        /// The face the item at index stands for ("" outside the list).
        std::string fontAt(const std::vector<std::string>& installed, int32_t index) const;
        /// The sizes with the unlisted one in its place, ascending.
        std::vector<int32_t> listedSizes(const std::vector<int32_t>& sizes) const;
    };

    int32_t page = 0;
    std::vector<std::string> effectNames;
    int32_t effectIndex = kNoSelection;
    bool reflection = false;
    bool reflectionVisible = true;
    bool coverShown = true;
    std::vector<std::string> fontNames;
    std::vector<int32_t> fontSizes;
    TextPage track;
    TextPage lyrics;
    /// 0 "Left", 1 "Center", kNoSelection for neither.
    int32_t lyricsAlignment = kNoSelection;
    /// Lyrics with time tags are shown in time.
    bool lyricsTimed = true;
    bool checkForUpdate = true;

    /// The effects the list offers, in order.
    static const std::vector<std::string>& getEffectNames();
    /// 12, 16, ... 136.
    static const std::vector<int32_t>& getFontSizes();
    /// Lines of "keyword value", each ended by a line feed, closed by "end".
    std::string toText() const;
    /// Reads what toText writes; false (state untouched) for anything else or an index outside its list.
    static bool fromText(const std::string& text, VisualSettingsState& state);
};

} // namespace Vavavo
