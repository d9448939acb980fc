/*
 * Applies changes from the settings sheet to the preferences and reads the preferences back as the
 * sheet's state. In apply, a change is validated, set in VisualPreferences and saved with
 * storeValues, and then, for most controls, announced by a notification. readState goes the other
 * way, turning stored names and numbers into list positions and flags, with fallbacks for values
 * the lists do not have. VisualPreferences is the state both directions share. Several preferences
 * say "hide" where the sheet says "shown", so they are inverted both when written and when read.
 */
#include "VisualSettingsController.h"

#include "Tools/VisualErrorHandling.h"
#include "VisualMainAction.h"
#include "VisualNotification.h"
#include "VisualPlayerState.h"
#include "VisualPreferences.h"

#include <algorithm>

namespace Vavavo {

namespace {

using Control = VisualSettingsChange::Control;

void postText(VisualNotificationKey key, const std::string& text) {
    VisualNotification notification;
    notification.setKey(key);
    // The receivers read up to the terminator, which travels with the text.
    notification.setData(text.c_str(), static_cast<uint32_t>(text.size() + 1));
    notification.post();
}

// Takes one byte of 0xRRGGBB, at shift 16, 8 or 0, as 0.0 to 1.0. For 0xff8000 the shifts give
// 1.0, about 0.502 and 0.0.
float channel(uint32_t color, int shift) {
    return static_cast<float>((color >> shift) & 0xffu) / 255.0f;
}

// Relies on the keys for red, green, blue and a fourth component following one another in
// PreferenceKeyFloat; a key put between them would send values to the wrong preference. Nothing is
// saved here, so the caller must call storeValues afterwards.
void storeColor(PreferenceKeyFloat red, uint32_t color) {
    const int first = static_cast<int>(red);
    VisualPreferences::setValue(static_cast<PreferenceKeyFloat>(first), channel(color, 16));
    VisualPreferences::setValue(static_cast<PreferenceKeyFloat>(first + 1), channel(color, 8));
    VisualPreferences::setValue(static_cast<PreferenceKeyFloat>(first + 2), channel(color, 0));
    VisualPreferences::setValue(static_cast<PreferenceKeyFloat>(first + 3), 1.0f);
}

void storeSwitch(PreferenceKeyBool key, bool value) {
    VisualPreferences::setValue(key, value);
    VisualPreferences::storeValues();
}

// A component of 0.0 to 1.0 as a byte, truncated; a hand-edited value outside is held to the range.
uint32_t byteOf(float component) {
    // The constants come first in both calls on purpose: a NaN component fails the comparison in
    // std::max and becomes 0. A component of 0.5 gives 127, and 1.7 gives 255.
    const float held = std::min(1.0f, std::max(0.0f, component));
    return static_cast<uint32_t>(held * 255.0f);
}

// Reads the first three of the consecutive keys storeColor writes and packs them as 0xRRGGBB: 1.0,
// 0.5 and 0.0 give 0xff7f00.
uint32_t colorOf(PreferenceKeyFloat red) {
    const int first = static_cast<int>(red);
    return (byteOf(VisualPreferences::getValue(static_cast<PreferenceKeyFloat>(first))) << 16) |
           (byteOf(VisualPreferences::getValue(static_cast<PreferenceKeyFloat>(first + 1))) << 8) |
           byteOf(VisualPreferences::getValue(static_cast<PreferenceKeyFloat>(first + 2)));
}

std::string textOf(PreferenceKeyChar key) {
    // One byte longer than the longest value, for the terminator, and zeroed so that it starts as
    // an empty string.
    char value[VisualPreferences::kMaxCharValueLength + 1] = {0};
    VisualPreferences::getValue(key, value);
    return value;
}

// Gives the position of the first match, or the caller's fallback when the item is absent.
template <typename Item>
int32_t indexOf(const std::vector<Item>& items, const Item& item, int32_t otherwise) {
    const auto found = std::find(items.begin(), items.end(), item);
    return found == items.end() ? otherwise : static_cast<int32_t>(found - items.begin());
}

/// Sizes a hand-edited file may hold that the list still offers; others select 16.
constexpr int32_t kLargestListedSize = 999;

// Reads one text page, title or lyrics, from the keys given. The font and the size are each looked
// up in the installed or offered list first; a usable stored value missing there is kept as an
// unlisted entry, so the sheet can still show it.
VisualSettingsState::TextPage readTextPage(PreferenceKeyChar font, PreferenceKeyInt size,
                                           PreferenceKeyFloat red, PreferenceKeyBool hidden,
                                           const std::vector<std::string>& fontNames,
                                           const VisualSettingsController::FaceResolver& resolveFace) {
    VisualSettingsState::TextPage page;
    // A stored face that is not installed leads the list, with what the show draws in its place.
    const std::string stored = textOf(font);
    page.fontIndex = indexOf(fontNames, stored, VisualSettingsState::kNoSelection);
    if (page.fontIndex == VisualSettingsState::kNoSelection) {
        // An empty name or one with a line break is not listed; the first installed font is
        // selected in its place. With no fonts at all the page keeps kNoSelection.
        if (!stored.empty() && stored.find_first_of("\r\n") == std::string::npos) {
            page.unlistedFont = stored;
            // The resolver may be unset, and is called only when it is not. Without it, or when it
            // returns a line break, the unlisted font still appears in the list but has no usable
            // face.
            const std::string face = resolveFace ? resolveFace(stored) : std::string();
            if (face.find_first_of("\r\n") == std::string::npos) {
                page.unlistedFontFace = face;
            }
            page.fontIndex = 0;
        } else if (!fontNames.empty()) {
            page.fontIndex = 0;
        }
    }
    // A stored size the list lacks takes its place in it.
    const int32_t storedSize = VisualPreferences::getValue(size);
    const std::vector<int32_t>& sizes = VisualSettingsState::getFontSizes();
    if (storedSize > 0 && storedSize <= kLargestListedSize &&
        std::find(sizes.begin(), sizes.end(), storedSize) == sizes.end()) {
        page.unlistedSize = storedSize;
    }
    // Must come after unlistedSize is set: the position counts in the list that includes it, not
    // in the offered sizes alone. A stored size that was not taken on, such as 0, finds no match
    // and gives position 1.
    page.sizeIndex = indexOf(page.listedSizes(sizes), storedSize, 1);
    page.color = colorOf(red);
    page.shown = !VisualPreferences::getValue(hidden);
    return page;
}

} // namespace

// Empty when the last store left no failure text.
std::string VisualSettingsController::getSaveStatus() {
    const std::string& failure = VisualPreferences::getStoreFailure();
    if (failure.empty()) {
        return std::string();
    }
    std::string line = "The preferences could not be saved: " + failure + ". Changes still apply.";
    // Control characters in the failure text become '?', so the status stays on one line. The
    // unsigned cast leaves UTF-8 bytes from 0x80 up alone.
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return line;
}

int32_t VisualSettingsController::getStoredPage() {
    const int32_t page = VisualPreferences::getValue(kPreferencePane);
    // A stored page outside the range, such as -1, opens page 0; the stored value is not
    // corrected.
    return page >= 0 && page < VisualSettingsState::kPageCount ? page : 0;
}

// Only reads: nothing is stored or posted, so it may be called again whenever the sheet needs
// fresh values.
VisualSettingsState VisualSettingsController::readState(const std::vector<std::string>& fontNames,
                                                        const FaceResolver& resolveFace) {
    VisualSettingsState state;
    state.page = getStoredPage();
    state.effectNames = VisualSettingsState::getEffectNames();
    // A stored effect name that is not offered selects nothing rather than the first effect.
    state.effectIndex =
        indexOf(state.effectNames, textOf(kCoverArtEffectPref), VisualSettingsState::kNoSelection);
    state.reflection = VisualPreferences::getValue(kShowReflectionCoverArtPref);
    // The reflection belongs to the plain effect; with no effect selected the box keeps its place.
    state.reflectionVisible =
        state.effectIndex == 0 || state.effectIndex == VisualSettingsState::kNoSelection;
    state.coverShown = !VisualPreferences::getValue(kHideCoverArtPref);
    state.fontNames = fontNames;
    state.fontSizes = VisualSettingsState::getFontSizes();
    state.track = readTextPage(kTrackInfoFont, kTrackInfoFontSize, kTrackInfoTextureColorTopLeftRed,
                               kHideTrackInfoPref, fontNames, resolveFace);
    state.lyrics = readTextPage(kTrackLyricsFont, kTrackLyricsFontSize, kTrackLyricsFontColorRedFloat,
                                kHideLyricsPref, fontNames, resolveFace);
    const std::string alignment = textOf(kTrackLyricsAlignment);
    // Positions follow the order left, center. Other stored text, including none, leaves the
    // alignment unselected.
    state.lyricsAlignment = alignment == "left"     ? 0
                            : alignment == "center" ? 1
                                                    : VisualSettingsState::kNoSelection;
    state.lyricsTimed = VisualPreferences::getValue(kFollowLyricsTimeTagsPref);
    state.checkForUpdate = VisualPreferences::getValue(kCheckForUpdate);
    return state;
}

bool VisualSettingsController::apply(const VisualSettingsChange& change) {
    // Checked before anything is written, so a refused change leaves the preferences as they were.
    if (!change.isValid()) {
        VisualErrorHandling::writeLogFormat(
            "Warn: a settings change of \"%s\" with a value it cannot have was "
            "refused",
            change.getKeyword());
        return false;
    }
    // Meaningful for the switch controls only, whose number isValid has held to 0 or 1.
    const bool on = change.number == 1;
    switch (change.control) {
    case Control::kPage:
        // Opening the sheet on the stored page writes nothing.
        if (VisualPreferences::getValue(kPreferencePane) != change.number) {
            VisualPreferences::setValue(kPreferencePane, change.number);
            VisualPreferences::storeValues();
        }
        break;
    case Control::kCoverEffect:
        // Set, save, then post: a receiver that reads the preferences on the notification must
        // find the new value. The other cases keep this order too.
        VisualPreferences::setValue(kCoverArtEffectPref, change.text.c_str());
        VisualPreferences::storeValues();
        postText(kCoverArtEffectMsg, change.text);
        break;
    case Control::kCoverReflection:
        storeSwitch(kShowReflectionCoverArtPref, on);
        VisualNotification::postKey(on ? kReflectCoverArtMsg : kNoReflectCoverArtMsg);
        break;
    case Control::kCoverShown:
        // The preference says "hide", so ticking "Show" stores false, while the message is chosen
        // from the value as the sheet gave it.
        storeSwitch(kHideCoverArtPref, !on);
        VisualNotification::postKey(on ? kShowCoverArtMsg : kNoShowCoverArtMsg);
        break;
    case Control::kTrackFont:
        VisualPreferences::setValue(kTrackInfoFont, change.text.c_str());
        VisualPreferences::storeValues();
        VisualNotification::postKey(kChangeTypographyOfTrackInfoStringMsg);
        break;
    case Control::kTrackFontSize:
        VisualPreferences::setValue(kTrackInfoFontSize, change.number);
        VisualPreferences::storeValues();
        VisualNotification::postKey(kChangeTypographyOfTrackInfoStringMsg);
        break;
    case Control::kTrackColor:
        // The chosen colour fills all four corners of the title's background.
        for (PreferenceKeyFloat corner :
             {kTrackInfoTextureColorTopLeftRed, kTrackInfoTextureColorBottomLeftRed,
              kTrackInfoTextureColorBottomRightRed, kTrackInfoTextureColorTopRightRed}) {
            storeColor(corner, change.color);
        }
        // All sixteen components are set first, so the file is stored once and not once per
        // corner.
        VisualPreferences::storeValues();
        VisualNotification::postKey(kChangeColorOfTrackInfoStringMsg);
        break;
    case Control::kTrackShown:
        storeSwitch(kHideTrackInfoPref, !on);
        VisualNotification::postKey(on ? kShowTrackInfoMsg : kNoShowTrackInfoMsg);
        break;
    // Both controls share the save and the new layout; only the preference they set differs.
    case Control::kLyricsFont:
    case Control::kLyricsFontSize:
        if (change.control == Control::kLyricsFont) {
            VisualPreferences::setValue(kTrackLyricsFont, change.text.c_str());
        } else {
            VisualPreferences::setValue(kTrackLyricsFontSize, change.number);
        }
        VisualPreferences::storeValues();
        // The lyrics are read again and laid out in the new style.
        if (VisualPlayerState::getInstance()->isShowing()) {
            // Skipped when nothing is showing; the new style is then simply in the preferences.
            VisualMainAction::postLyricsOfCurrentAudioData();
        }
        break;
    case Control::kLyricsColor:
        storeColor(kTrackLyricsFontColorRedFloat, change.color);
        VisualPreferences::storeValues();
        VisualNotification::postKey(kChangeColorOfLyricsStringMsg);
        break;
    case Control::kLyricsAlignment:
        VisualPreferences::setValue(kTrackLyricsAlignment, change.text.c_str());
        VisualPreferences::storeValues();
        VisualNotification::postKey(kChangeLyricsAlignmentMsg);
        break;
    case Control::kLyricsShown:
        storeSwitch(kHideLyricsPref, !on);
        // Turning the lyrics on posts two keys, the show message first; turning them off posts
        // one.
        if (on) {
            VisualNotification::postKey(kShowLyricsMsg);
            VisualNotification::postKey(kLyricsAreAvailableInMetadataMsg);
        } else {
            VisualNotification::postKey(kNoShowLyricsMsg);
        }
        break;
    case Control::kCheckForUpdate:
        // No message follows: storing the value is all this control does here.
        storeSwitch(kCheckForUpdate, on);
        break;
    case Control::kLyricsTimed:
        storeSwitch(kFollowLyricsTimeTagsPref, on);
        // The lyrics are laid out again, in time or as plain text.
        VisualNotification::postKey(kChangeTypographyOfLyricsStringMsg);
        break;
    }
    // Means the change was accepted, not that it reached the file; getSaveStatus reports a failed
    // save.
    return true;
}

} // namespace Vavavo
