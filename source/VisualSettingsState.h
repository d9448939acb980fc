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

    struct TextPage {
        int32_t fontIndex = 0;
        int32_t sizeIndex = 1;
        /// 0xRRGGBB.
        uint32_t color = 0;
        bool shown = true;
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
