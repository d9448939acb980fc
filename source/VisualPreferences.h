#pragma once

#include <cstdint>
#include <string>

namespace Vavavo {

/// Integer preferences.
enum PreferenceKeyInt {
    kUnknownPrefInt = 0,
    kFadeInTimeOnPlayInMS = 1,
    kFadeInTimeOnResumeInMS = 2,
    kFadeOutTimeBeforeEndOfTrackInMS = 3,
    kFadeOutTimeOnPauseInMS = 4,
    kFadeInOutTimeOnShowInMS = 5,
    kTrackInfoFontSize = 6,
    kTrackLyricsFontSize = 7,
    kPreferencePane = 8
};

/// Float preferences (colour components 0.0 to 1.0), red, green, blue, alpha in each group of four.
enum PreferenceKeyFloat {
    kUnknownPrefFloat = 0,
    kTrackInfoFontColorRedFloat = 1,
    kTrackInfoFontColorGreenFloat,
    kTrackInfoFontColorBlueFloat,
    kTrackInfoFontColorAlphaFloat,
    kTrackInfoTextureColorTopLeftRed = 5,
    kTrackInfoTextureColorTopLeftGreen,
    kTrackInfoTextureColorTopLeftBlue,
    kTrackInfoTextureColorTopLeftAlpha,
    kTrackInfoTextureColorBottomLeftRed = 9,
    kTrackInfoTextureColorBottomLeftGreen,
    kTrackInfoTextureColorBottomLeftBlue,
    kTrackInfoTextureColorBottomLeftAlpha,
    kTrackInfoTextureColorBottomRightRed = 13,
    kTrackInfoTextureColorBottomRightGreen,
    kTrackInfoTextureColorBottomRightBlue,
    kTrackInfoTextureColorBottomRightAlpha,
    kTrackInfoTextureColorTopRightRed = 17,
    kTrackInfoTextureColorTopRightGreen,
    kTrackInfoTextureColorTopRightBlue,
    kTrackInfoTextureColorTopRightAlpha,
    kTrackLyricsFontColorRedFloat = 21,
    kTrackLyricsFontColorGreenFloat,
    kTrackLyricsFontColorBlueFloat,
    kTrackLyricsFontColorAlphaFloat,
    kCanvasBackgroundColorRed = 25,
    kCanvasBackgroundColorGreen,
    kCanvasBackgroundColorBlue,
    kCanvasBackgroundColorAlpha,
    kSurfaceBackgroundColorRed = 29,
    kSurfaceBackgroundColorGreen,
    kSurfaceBackgroundColorBlue,
    kSurfaceBackgroundColorAlpha
};

/// Text preferences (at most 255 characters).
enum PreferenceKeyChar {
    kUnknownPrefChar = 0,
    kTrackInfoDisplayItemsDelimiterCharacters = 1,
    kTrackInfoFont = 2,
    kTrackLyricsFont = 3,
    kFallbackSystemFont = 4,
    kTrackLyricsAlignment = 5,
    kCoverArtEffectPref = 6
};

/// Switches.
enum PreferenceKeyBool {
    kUnknownPrefBool = 0,
    kCheckForUpdate = 1,
    kShowReflectionCoverArtPref = 2,
    kHideTrackInfoPref = 3,
    kHideCoverArtPref = 4,
    kHideLyricsPref = 5,
    /// Show lyrics with time tags in time with the music (else scrolled evenly, as any other text).
    kFollowLyricsTimeTagsPref = 6
};

/// Every user setting: per key a default and a current value; values that differ from their defaults
/// are kept in "Preferences.txt" in the user's settings folder. Host thread only.
class VisualPreferences {
public:
    static constexpr int kMaxCharValueLength = 255;

    /// Registers the framework defaults, then the visualizer's own (at the host's initialise message).
    static void setDefaultValues();
    static void setVisualizerDefaultValues();

    static void setDefaultValue(PreferenceKeyInt key, int32_t value);
    static void setDefaultValue(PreferenceKeyFloat key, float value);
    static void setDefaultValue(PreferenceKeyChar key, const char* value);
    static void setDefaultValue(PreferenceKeyBool key, bool value);

    static void setValue(PreferenceKeyInt key, int32_t value);
    static void setValue(PreferenceKeyFloat key, float value);
    /// Refuses (and logs "pref char value too long") a value longer than 255 characters.
    static void setValue(PreferenceKeyChar key, const char* value);
    static void setValue(PreferenceKeyBool key, bool value);

    /// The current value: from memory when it is in step with the file, else from the file, else the
    /// default (isDefault set).
    static int32_t getValue(PreferenceKeyInt key, bool* isDefault = nullptr);
    static float getValue(PreferenceKeyFloat key, bool* isDefault = nullptr);
    /// Copies the value into value, which holds at least kMaxCharValueLength + 1 characters.
    static void getValue(PreferenceKeyChar key, char* value, bool* isDefault = nullptr);
    static bool getValue(PreferenceKeyBool key, bool* isDefault = nullptr);

    static int32_t getDefaultValue(PreferenceKeyInt key, bool& found);
    static float getDefaultValue(PreferenceKeyFloat key, bool& found);
    static void getDefaultValue(PreferenceKeyChar key, char* value, bool& found);
    static bool getDefaultValue(PreferenceKeyBool key, bool& found);

    /// Merges the file into memory and rewrites it with every value that differs from its default. A
    /// file that cannot be stored (read-only, not a regular file, longer than the reading limit, not
    /// readable, a full disk) is left as it is, with a log line; the values set stay in memory, are
    /// what getValue returns, and are written by the next store that can (at the latest at dispose).
    static void storeValues();
    /// Why the last storeValues() stored nothing, in words for the settings (naming the file and the
    /// system's error); empty when it stored the file.
    static const std::string& getStoreFailure();

    /// Key names as in the file; buffers hold at least 128 characters.
    static void convertPreferenceKeyToString(PreferenceKeyInt key, char* buffer);
    static void convertPreferenceKeyToString(PreferenceKeyFloat key, char* buffer);
    static void convertPreferenceKeyToString(PreferenceKeyChar key, char* buffer);
    static void convertPreferenceKeyToString(PreferenceKeyBool key, char* buffer);
    static PreferenceKeyInt convertPreferenceKeyIntStringToKey(const char* name);
    static PreferenceKeyFloat convertPreferenceKeyFloatStringToKey(const char* name);
    static PreferenceKeyChar convertPreferenceKeyCharStringToKey(const char* name);
    static PreferenceKeyBool convertPreferenceKeyBoolStringToKey(const char* name);

    static void dispose();
};

} // namespace Vavavo
