#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vavavo {

/// One user action in the settings sheet: which control and what it now says. Both platforms' sheets
/// make these and VisualSettingsController applies them; the Linux sheet, a program of its own, sends
/// them as lines over a pipe (toLine / fromLine).
struct VisualSettingsChange {
    /// The longest font name, as the preferences hold it.
    static constexpr size_t kMaxTextLength = 255;

    enum class Control {
        kPage,            ///< number: the page made active, 0 About to 4 Update
        kCoverEffect,     ///< text: "None", "Flag", "Cuboid", "Kaleidoscope", "Vertigo" or "Slide"
        kCoverReflection, ///< number: 1 ticked, 0 not
        kCoverShown,      ///< number: 1 "Show", 0 "Off"
        kTrackFont,       ///< text: a font family name
        kTrackFontSize,   ///< number: one of the sizes offered
        kTrackColor,      ///< colour: the title's background
        kTrackShown,
        kLyricsFont,
        kLyricsFontSize,
        kLyricsColor,     ///< colour: the lyrics' text
        kLyricsAlignment, ///< text: "left" or "center"
        kLyricsShown,
        kCheckForUpdate, ///< number: 1 ticked, 0 not
        kLyricsTimed     ///< number: 1 ticked (follow the time tags of the lyrics), 0 not
    };

    Control control = Control::kPage;
    int32_t number = 0;
    std::string text;
    /// 0xRRGGBB.
    uint32_t color = 0;

    static VisualSettingsChange withNumber(Control control, int32_t number);
    static VisualSettingsChange withText(Control control, const std::string& text);
    static VisualSettingsChange withColor(Control control, uint32_t color);

    /// Whether the value is one the control can say (a page from 0 to 4, an offered effect or size,
    /// a font name of at most 255 bytes without control characters, ...).
    bool isValid() const;

    /// The word that names the control in a line, e.g. "effect".
    const char* getKeyword() const;

    /// "keyword value" without the line feed, e.g. "effect Cuboid", "track-color #ff8000".
    std::string toLine() const;
    /// Reads what toLine writes (a trailing carriage return or line feed is ignored). False for
    /// anything else, including values isValid refuses; change is then untouched.
    static bool fromLine(const std::string& line, VisualSettingsChange& change);
};

} // namespace Vavavo
