/*
 * Shows a track's lyrics in a scrolling text view and fades them through the text colour.
 * setStyledString stores a copy of the text and builds the view with invisible text; fade then
 * starts an animation whose steps reach applyFadeValue, and show scrolls by playback progress.
 * strength holds the last fade value, which lets reshape rebuild the style without changing the
 * visible brightness. Font and colours come from the preferences whenever the style is rebuilt.
 */
#include "Actions/TrackLyrics.h"

#include "Actions/VisualTextAutoScrollView.h"
#include "Tools/Timing/VisualAnimation.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "VisualGraphics.h"
#include "VisualPreferences.h"
#include "VisualSharedStore.h"
#include "VisualStyledString.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vavavo {

namespace {

/// Room kept free between the lyrics and the title.
constexpr int64_t kGapAboveTitleInPixels = 20;

} // namespace

TrackLyrics::TrackLyrics() = default;

TrackLyrics::~TrackLyrics() {
    // The fade animation holds a pointer to this object and must not outlive it.
    clear();
}

float TrackLyrics::computeProgress(uint32_t positionInMS, uint32_t remainingInMS) {
    // Summed as doubles, since two large uint32_t values could wrap. At 60000 ms with 180000 ms
    // remaining the progress is 0.25; a track without any length stays at 0.
    const double total = static_cast<double>(positionInMS) + static_cast<double>(remainingInMS);
    if (total == 0.0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(positionInMS) / total);
}

void TrackLyrics::show(uint32_t positionInMS, uint32_t remainingInMS) {
    if (view) {
        view->update(computeProgress(positionInMS, remainingInMS));
    }
}

VisualStringStyle TrackLyrics::getTrackLyricsStringStyle() {
    VisualStringStyle style;
    char value[VisualPreferences::kMaxCharValueLength + 1];
    // A face the system lacks is replaced by the text engine's own fallback when drawn.
    VisualPreferences::getValue(kTrackLyricsFont, value);
    style.setFontName(value);
    style.fontSize = VisualPreferences::getValue(kTrackLyricsFontSize);
    const double red = VisualPreferences::getValue(kTrackLyricsFontColorRedFloat);
    const double green = VisualPreferences::getValue(kTrackLyricsFontColorGreenFloat);
    const double blue = VisualPreferences::getValue(kTrackLyricsFontColorBlueFloat);
    const double alpha = VisualPreferences::getValue(kTrackLyricsFontColorAlphaFloat);
    style.fontColor = RGBAColor(red, green, blue, alpha);
    VisualPreferences::getValue(kTrackLyricsAlignment, value);
    // Every value other than "left" centres the text.
    style.horizontalAlignment =
        std::strcmp(value, "left") == 0 ? VisualStringStyle::kLeftAligned : VisualStringStyle::kCentered;
    return style;
}

uint32_t TrackLyrics::getAvailableHeight() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    // Signed and wider than the canvas height, so the subtraction may go below zero. A canvas of
    // 1080 with a title of 100 leaves 960; a canvas of 100 with a title of 150 gives -70, which
    // becomes 0. While no title height is stored, only the gap is taken off.
    int64_t height = graphics != nullptr ? graphics->getCanvasPixelHeight() : 0;
    if (!VisualPreferences::getValue(kHideTrackInfoPref)) {
        bool found = false;
        const int32_t titleHeight = VisualSharedStore::getValue(kTrackInfoTextureHeight, found);
        height -= (found ? titleHeight : 0) + kGapAboveTitleInPixels;
    }
    // A title taller than the canvas leaves no room rather than a wrapped-around height.
    return static_cast<uint32_t>(std::max<int64_t>(height, 0));
}

void TrackLyrics::makeView() {
    if (!view) {
        view = std::make_unique<VisualTextAutoScrollView>();
    }
    // Set for an existing view too, as the title or canvas may have changed since it was made.
    view->setMaxHeight(getAvailableHeight());
}

// Null also drops the stored text. clear alone keeps it, and a later reshape would build the view
// again from it.
void TrackLyrics::setStyledString(const VisualStyledString* text) {
    if (text == nullptr) {
        lyrics.reset();
        clear();
        return;
    }
    makeView();
    lyrics = std::make_unique<VisualStyledString>(*text);
    // The text starts invisible; a fade raises it.
    strength = 0.0;
    VisualStringStyle style = lyrics->getStyle();
    // Only the effective components become 0; the base colour stays in the style.
    style.fontColor.effectiveR = style.fontColor.r * 0.0;
    style.fontColor.effectiveG = style.fontColor.g * 0.0;
    style.fontColor.effectiveB = style.fontColor.b * 0.0;
    style.fontColor.effectiveA = style.fontColor.a * 0.0;
    lyrics->setStyle(style);
    view->setStyledString(*lyrics);
}

void TrackLyrics::reshape() {
    if (view) {
        VisualStringStyle style = getTrackLyricsStringStyle();
        style.fontColor = RGBAColor(style.fontColor.r, style.fontColor.g, style.fontColor.b, 1.0);
        // At the strength the fades left, so that a new layout of dimmed lyrics stays dim.
        style.fontColor.effectiveR = style.fontColor.r * strength;
        style.fontColor.effectiveG = style.fontColor.g * strength;
        style.fontColor.effectiveB = style.fontColor.b * strength;
        style.fontColor.effectiveA = style.fontColor.a * strength;
        // Height and style are both in place before layout runs, which arranges the text by them.
        view->setMaxHeight(getAvailableHeight());
        view->setStyle(style);
        view->layout();
    } else if (lyrics) {
        makeView();
        view->setStyledString(*lyrics);
        strength = 0.0; // the lyrics keep the invisible style they were given
    }
}

void TrackLyrics::fade(uint32_t durationInMS, double target, AnimationComponentCallback diedCallback,
                       void* userData) {
    // Starting from the alpha now in effect lets a new fade take over from a running one without a
    // jump. The speed follows from the distance left: from 0.4 to 1 it is 0.6.
    const double start = view ? view->getStyle().fontColor.effectiveA : 0.0;
    const double speed = VisualAnimation::computeSpeed(std::fabs(start - target), durationInMS);
    VisualAnimation fadeAnimation(kCustomAnimatedProperty);
    fadeAnimation.setSpeed(speed);
    fadeAnimation.setStartValue(start, false);
    fadeAnimation.setStopValue(target);
    fadeAnimation.setInterpolationType(kSinusoidalInterpolation);
    fadeAnimation.setAnimateCallback(&TrackLyrics::applyFadeValue, this);
    if (diedCallback != nullptr) {
        fadeAnimation.setAnimationDiedCallback(diedCallback, userData);
    }
    // The old fade goes first, or two animations would write strength in turn.
    VisualAnimationRegistry::removeAnimations(animationOwner, kCustomAnimatedProperty);
    VisualAnimationRegistry::addAnimation(fadeAnimation, animationOwner);
}

void TrackLyrics::applyFadeValue(double value, void* userData) {
    auto* action = static_cast<TrackLyrics*>(userData);
    if (action == nullptr || !action->view) {
        return;
    }
    // Remembered for reshape, which scales the colour by it.
    action->strength = value;
    // The preferences are read at every step, so a colour change shows during a running fade.
    VisualStringStyle style = getTrackLyricsStringStyle();
    style.fontColor.effectiveR = style.fontColor.r * value;
    style.fontColor.effectiveG = style.fontColor.g * value;
    style.fontColor.effectiveB = style.fontColor.b * value;
    style.fontColor.effectiveA = style.fontColor.a * value;
    action->view->setStyle(style);
}

uint16_t TrackLyrics::getHeightInPixels() const {
    if (!view) {
        return 0;
    }
    // A height of 70000 is reported as 65535; a plain cast would wrap it to 4464.
    return static_cast<uint16_t>(std::min<uint32_t>(view->getSize().height, UINT16_MAX));
}

void TrackLyrics::clear() {
    // Removed before the view, so that no fade step is left to act on it.
    VisualAnimationRegistry::removeAnimations(animationOwner, kCustomAnimatedProperty);
    view.reset();
}

} // namespace Vavavo
