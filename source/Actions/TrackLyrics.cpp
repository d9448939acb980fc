/*
 * Lays the lyrics out in one of two views, a timed one or a plain scrolling one, and dims or
 * raises them by rewriting the text style. setStyledString keeps a copy of the text and its time
 * tags, makeView picks the view and giveLyricsToView fills it, so these run in that order. From
 * then on show moves the view with the play position, while fade registers an animation that calls
 * applyFadeValue with each new strength. reshape reapplies the preferences at that strength and
 * can switch or rebuild the view from the kept copy.
 */
#include "Actions/TrackLyrics.h"

#include "Actions/VisualTextAutoScrollView.h"
#include "Actions/VisualTimedLyricsView.h"
#include "Tools/Timing/VisualAnimation.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/VisualString.h"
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
    clear();
}

// Sums in double because two large 32-bit times could wrap around. 60000 ms played with 180000 ms
// left gives 60000 / 240000 = 0.25; the zero check avoids 0 / 0, which would yield NaN.
float TrackLyrics::computeProgress(uint32_t positionInMS, uint32_t remainingInMS) {
    const double total = static_cast<double>(positionInMS) + static_cast<double>(remainingInMS);
    if (total == 0.0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(positionInMS) / total);
}

void TrackLyrics::show(uint32_t positionInMS, uint32_t remainingInMS) {
    if (timedView) {
        timedView->update(positionInMS);
    } else if (view) {
        view->update(computeProgress(positionInMS, remainingInMS));
    }
}

VisualStringStyle TrackLyrics::getTrackLyricsStringStyle() {
    VisualStringStyle style;
    char value[VisualPreferences::kMaxCharValueLength + 1];
    // A face the system lacks is replaced by the text engine's own fallback when drawn.
    VisualPreferences::getValue(kTrackLyricsFont, value);
    // The buffer is reused for the alignment below, so the font name goes into the style first.
    style.setFontName(value);
    style.fontSize = VisualPreferences::getValue(kTrackLyricsFontSize);
    const double red = VisualPreferences::getValue(kTrackLyricsFontColorRedFloat);
    const double green = VisualPreferences::getValue(kTrackLyricsFontColorGreenFloat);
    const double blue = VisualPreferences::getValue(kTrackLyricsFontColorBlueFloat);
    const double alpha = VisualPreferences::getValue(kTrackLyricsFontColorAlphaFloat);
    style.fontColor = RGBAColor(red, green, blue, alpha);
    VisualPreferences::getValue(kTrackLyricsAlignment, value);
    style.horizontalAlignment =
        std::strcmp(value, "left") == 0 ? VisualStringStyle::kLeftAligned : VisualStringStyle::kCentered;
    return style;
}

// Counts in signed 64 bits so that the subtraction may go below zero. A canvas of 720 with a title
// of 100 leaves 720 - 120 = 600; the gap is taken off even when no title height is stored yet.
uint32_t TrackLyrics::getAvailableHeight() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    int64_t height = graphics != nullptr ? graphics->getCanvasPixelHeight() : 0;
    if (!VisualPreferences::getValue(kHideTrackInfoPref)) {
        bool found = false;
        const int32_t titleHeight = VisualSharedStore::getValue(kTrackInfoTextureHeight, found);
        height -= (found ? titleHeight : 0) + kGapAboveTitleInPixels;
    }
    // A title taller than the canvas leaves no room rather than a wrapped-around height.
    return static_cast<uint32_t>(std::max<int64_t>(height, 0));
}

bool TrackLyrics::showsInTime() const {
    return lyrics && timeTags.timed && VisualPreferences::getValue(kFollowLyricsTimeTagsPref);
}

// Leaves exactly one of the two views set, which giveLyricsToView relies on. A view of the right
// kind is kept and merely gets the new height limit.
void TrackLyrics::makeView() {
    if (showsInTime()) {
        view.reset();
        if (!timedView) {
            timedView = std::make_unique<VisualTimedLyricsView>();
        }
        timedView->setMaxHeight(getAvailableHeight());
        return;
    }
    timedView.reset();
    if (!view) {
        view = std::make_unique<VisualTextAutoScrollView>();
    }
    view->setMaxHeight(getAvailableHeight());
}

// Needs lyrics and a view from makeView: neither pointer is checked here.
void TrackLyrics::giveLyricsToView() {
    if (timedView) {
        timedView->setLyrics(timeTags, lyrics->getStyle());
        return;
    }
    if (!timeTags.timed) {
        view->setStyledString(*lyrics);
        return;
    }
    // The words as they are written, without their tags.
    std::vector<uint16_t> units;
    // The break goes in before a line once there is text, so none trails at the end. Empty lines
    // at the start vanish, while later ones stay: "A", "", "B" becomes A, two breaks, B.
    for (const VisualTimeTagReader::Line& line : timeTags.lines) {
        if (!units.empty()) {
            units.push_back('\n');
        }
        units.insert(units.end(), line.text.begin(), line.text.end());
    }
    VisualStyledString words;
    words.setString(VisualString(units.data(), static_cast<int32_t>(units.size())));
    words.setStyle(lyrics->getStyle());
    view->setStyledString(words);
}

VisualStringStyle TrackLyrics::getViewStyle() const {
    if (timedView) {
        return timedView->getStyle();
    }
    return view ? view->getStyle() : VisualStringStyle();
}

void TrackLyrics::setViewStyle(const VisualStringStyle& style) {
    if (timedView) {
        timedView->setStyle(style);
    } else if (view) {
        view->setStyle(style);
    }
}

void TrackLyrics::setStyledString(const VisualStyledString* text) {
    if (text == nullptr) {
        lyrics.reset();
        timeTags = VisualTimeTagReader::Lyrics();
        clear();
        return;
    }
    lyrics = std::make_unique<VisualStyledString>(*text);
    // Read before makeView, which chooses the view by these tags.
    timeTags = VisualTimeTagReader::read(lyrics->getCodeUnits(), lyrics->getLength());
    makeView();
    // The text starts invisible; a fade raises it.
    strength = 0.0;
    VisualStringStyle style = lyrics->getStyle();
    style.fontColor.effectiveR = style.fontColor.r * 0.0;
    style.fontColor.effectiveG = style.fontColor.g * 0.0;
    style.fontColor.effectiveB = style.fontColor.b * 0.0;
    style.fontColor.effectiveA = style.fontColor.a * 0.0;
    // Stored in the kept copy too, so a view that reshape builds from it later also starts
    // invisible.
    lyrics->setStyle(style);
    giveLyricsToView();
}

void TrackLyrics::reshape() {
    if (hasView()) {
        VisualStringStyle style = getTrackLyricsStringStyle();
        style.fontColor = RGBAColor(style.fontColor.r, style.fontColor.g, style.fontColor.b, 1.0);
        // At the strength the fades left, so that a new layout of dimmed lyrics stays dim.
        style.fontColor.effectiveR = style.fontColor.r * strength;
        style.fontColor.effectiveG = style.fontColor.g * strength;
        style.fontColor.effectiveB = style.fontColor.b * strength;
        style.fontColor.effectiveA = style.fontColor.a * strength;
        // makeView and giveLyricsToView hand the new view the invisible style of the kept copy;
        // the setStyle below then brings it to the present strength, so the switch must come
        // first.
        if (showsInTime() != (timedView != nullptr)) {
            // The time tags were turned on or off in the settings.
            makeView();
            giveLyricsToView();
        }
        if (timedView) {
            timedView->setMaxHeight(getAvailableHeight());
            timedView->setStyle(style);
            timedView->layout();
        } else {
            view->setMaxHeight(getAvailableHeight());
            view->setStyle(style);
            view->layout();
        }
    } else if (lyrics) {
        // Reached after clear, which drops the view but keeps the lyrics.
        makeView();
        giveLyricsToView();
        strength = 0.0; // the lyrics keep the invisible style they were given
    }
}

void TrackLyrics::fade(uint32_t durationInMS, double target, AnimationComponentCallback diedCallback,
                       void* userData) {
    // Starting from the alpha now on screen lets a fade that replaces another go on without a
    // jump. The speed follows from the distance left: 0.25 to 1.0 covers 0.75 in the given
    // duration.
    const double start = hasView() ? getViewStyle().fontColor.effectiveA : 0.0;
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
    // Two fades on this property would both write the colour, so the old one goes first.
    VisualAnimationRegistry::removeAnimations(animationOwner, kCustomAnimatedProperty);
    VisualAnimationRegistry::addAnimation(fadeAnimation, animationOwner);
}

void TrackLyrics::applyFadeValue(double value, void* userData) {
    auto* action = static_cast<TrackLyrics*>(userData);
    if (action == nullptr || !action->hasView()) {
        return;
    }
    action->strength = value;
    // The preferences are read at every step, so a colour change shows during a running fade.
    VisualStringStyle style = getTrackLyricsStringStyle();
    // Scales the effective components and leaves the base colour whole, so steps don't compound:
    // red 0.8 at value 0.5 gives 0.4.
    style.fontColor.effectiveR = style.fontColor.r * value;
    style.fontColor.effectiveG = style.fontColor.g * value;
    style.fontColor.effectiveB = style.fontColor.b * value;
    style.fontColor.effectiveA = style.fontColor.a * value;
    action->setViewStyle(style);
}

uint16_t TrackLyrics::getHeightInPixels() const {
    if (!hasView()) {
        return 0;
    }
    const uint32_t height = timedView ? timedView->getSize().height : view->getSize().height;
    // Caps instead of wrapping: 70000 becomes 65535, not 4464.
    return static_cast<uint16_t>(std::min<uint32_t>(height, UINT16_MAX));
}

void TrackLyrics::clear() {
    // The fade holds a raw pointer to this object, so it must be gone before the object is.
    VisualAnimationRegistry::removeAnimations(animationOwner, kCustomAnimatedProperty);
    view.reset();
    timedView.reset();
}

} // namespace Vavavo
