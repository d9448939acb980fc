/*
 * Turns player, canvas and settings notifications into changes of the album cover: its image, its
 * effect, whether it is drawn, and how strongly. handleNotification() updates the asset, the
 * effect and the availability flag, then usually asks fade() for a transition; fade() works out a
 * target and a speed or duration and puts animations on the asset, some of them mirrored by the
 * effect. Drawing needs both an available cover and a state other than off, so a cover may arrive
 * while hidden and be kept for later. The end-of-track fade spans several notifications: a
 * process-wide flag remembers that it has begun, and animation callbacks start it late or switch
 * the actor off after hiding.
 */
#include "Actors/CoverArtActor.h"

#include "Actions/CoverArt/CoverArtEffectFactory.h"
#include "Tools/Timing/VisualAnimation.h"
#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualInterpolation.h"
#include "VisualImage.h"
#include "VisualMainAction.h"
#include "VisualNotification.h"
#include "VisualPlayerState.h"
#include "VisualPreferences.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\Actors\\CoverArtActor";

// Lower than the strength used with lyrics, so a pause still dims the cover visibly when lyrics
// are on screen: from 0.25 to 0.15, against 1.0 to 0.15 without them.
constexpr double kPausedOpacity = 0.15;
constexpr double kFullOpacityWithLyrics = 0.25;

/// Set when the end-of-track fade-out begins; cleared when the play position moves back out of the
/// fade-out zone and when the track changes or stops (it belongs to the track that set it). One for
/// the whole process.
bool fadeOutBeforeEndOfTrackStarted = false;

// Without a player state the answer is 0, which fade() then uses as the time left for its
// end-of-track speeds.
uint32_t remainingTimeOfTrackInMS() {
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    return playerState != nullptr ? playerState->getRemainingAudioTime() : 0;
}

bool playbackIsPaused() {
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    return playerState != nullptr && playerState->getAudioPlayState() == kAudioPlayPaused;
}

/// The strength a cover settles at: dimmed while paused, else full.
double settledOpacity() {
    return playbackIsPaused() ? kPausedOpacity : CoverArtActor::getFullOpacity();
}

/// Whether the end of the track is nearer than the fade-out lead: the time when the end-of-track fade
/// has begun, or should have. remaining gets the time left.
bool trackEndsWithinFadeOutLead(uint32_t& remaining) {
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    // On this path remaining is left untouched, so callers initialise it themselves. An unknown
    // time counts as not near the end, which keeps fades at their normal length.
    if (playerState == nullptr || !playerState->remainingAudioTimeIsKnown()) {
        return false;
    }
    remaining = playerState->getRemainingAudioTime();
    // The comparison is strict: with a lead of 5000 ms, 4999 ms left is inside the zone and
    // exactly 5000 ms is not.
    return static_cast<int64_t>(remaining) < VisualPreferences::getValue(kFadeOutTimeBeforeEndOfTrackInMS);
}

bool showIsRunning() {
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    return playerState != nullptr && playerState->isShowing();
}

/// The effect name a kCoverArtEffectMsg carries: its data up to the first terminator, also when the
/// terminator is missing.
std::string effectNameOf(const VisualNotification& notification) {
    uint32_t size = 0;
    const auto* bytes = static_cast<const char*>(notification.getData(size));
    if (bytes == nullptr) {
        return std::string();
    }
    // The length bounds the copy, so data without a terminator is not read past its end. Bytes
    // after a terminator are cut off: the five bytes "ab", zero, "cd" give "ab".
    std::string text(bytes, size);
    const std::string::size_type terminator = text.find('\0');
    if (terminator != std::string::npos) {
        text.resize(terminator);
    }
    return text;
}

} // namespace

// The None effect stands in until the preferred one may be created. The factory receives this
// during member initialisation: coverAsset and actorIdentifier exist by then because they are
// declared before effect, while coverArtIsAvailable does not yet hold its value.
CoverArtActor::CoverArtActor() : effect(CoverArtEffectFactory::createEffect(kNoneEffect, this)) {
    setName("COVERART");
    char preferredEffect[VisualPreferences::kMaxCharValueLength + 1];
    VisualPreferences::getValue(kCoverArtEffectPref, preferredEffect);
    const CoverArtEffectType type = CoverArtEffect::getEffectTypeByName(preferredEffect);
    if (showIsRunning()) {
        replaceEffect(type, true);
    }
    coverArtIsAvailable = false;
    clear();
    // Hidden means off and at opacity 0, so that a later kShowCoverArtMsg has the cover rise from
    // nothing.
    if (VisualPreferences::getValue(kHideCoverArtPref)) {
        setState(kVisActOff);
        coverAsset.setOpacityValue(0.0);
    } else {
        setState(kVisActOn);
        coverAsset.setOpacityValue(1.0);
    }
}

CoverArtActor::~CoverArtActor() = default;

void CoverArtActor::init() {
    // Each key here has a case in handleNotification(). A key added without one ends in the
    // default branch there, which writes an error to the log on every notification.
    const VisualNotificationKey keys[] = {
        kImageWithIdentifierLoadedAndCreatedMsg,
        kAudioPlayTrackChangedEvt,
        kAudioPlayStoppedEvt,
        kAudioPlayPausedEvt,
        kAudioPlayResumedEvt,
        kAudioPlayReachedFadeOutTimeEvt,
        kTrackPlayPositionChangedEvt,
        kCanvasReshapeEvt,
        kTrackInfoTextureChangedMsg,
        kLyricsTextureChangedMsg,
        kReflectCoverArtMsg,
        kNoReflectCoverArtMsg,
        kShowCoverArtMsg,
        kNoShowCoverArtMsg,
        kCoverArtEffectMsg,
        kNurbsFillMsg,
        kNurbsPolygonMsg,
        kImageHistogramCompletedMsg,
    };
    for (VisualNotificationKey key : keys) {
        VisualNotification::registerObserver(this, key);
    }
}

void CoverArtActor::show(const VisualPlayerState&) {
    if (coverArtIsAvailable && getState() != kVisActOff && effect) {
        effect->show(coverAsset);
    }
}

double CoverArtActor::getFullOpacity() {
    return CoverArtEffect::lyricsAreOnScreen() ? kFullOpacityWithLyrics : 1.0;
}

bool CoverArtActor::isVisible() const {
    return coverArtIsAvailable && getState() != kVisActOff;
}

// A missing effect reads as kUnknownEffect. Callers rely on this: once the result equals a
// concrete type such as Cuboid or Plasma, effect is known to be non-null and is used without
// another check.
CoverArtEffectType CoverArtActor::getEffectType() const {
    return effect ? effect->getType() : kUnknownEffect;
}

// Empties the asset and the effect's own data but keeps the effect object for the next cover. The
// availability flag is not touched here; the track-change and stop cases reset it themselves.
void CoverArtActor::clear() {
    coverAsset.reset();
    if (effect) {
        effect->clear();
    }
}

void CoverArtActor::setImage(const VisualImage& image) {
    if (image.isEmpty()) {
        coverAsset.reset();
    } else {
        coverAsset.setImage(image);
    }
}

// Does nothing while the show is not running: the current effect stays and the requested type is
// not remembered here. After a switch effect may be null, so users must check it.
void CoverArtActor::replaceEffect(CoverArtEffectType type, bool showRuns) {
    if (!showRuns) {
        return;
    }
    // The old effect is destroyed first, while the asset it works on is still as it left it, and
    // two effects never share the asset. Resetting the layout before this would let the old
    // effect's destructor meet a changed asset.
    effect.reset();
    // What the old effect made of the cover (a scale, a shrink, a move, its faces) is not the new
    // one's: it starts from the cover as a fresh layout has it.
    coverAsset.resetLayout();
    effect = CoverArtEffectFactory::createEffect(type, this);
    holdStillWhilePaused();
}

void CoverArtActor::holdStillWhilePaused() {
    // The effect did not see the pause begin: a paused show looks paused, whatever comes during it.
    if (effect && playbackIsPaused()) {
        effect->holdStill();
    }
}

void CoverArtActor::handleNotification(VisualNotification& notification) {
    const VisualNotificationKey key = notification.getKey();
    switch (key) {
    case kImageWithIdentifierLoadedAndCreatedMsg: {
        const auto* image = static_cast<const VisualImage*>(notification.getPointer());
        if (image == nullptr || notification.getIdentifier() != VisualMainAction::coverArtIdentifier()) {
            break;
        }
        // The asset takes the image and updates its coordinates before the effect is involved,
        // because the effect is given the asset's image and is then laid out on the asset.
        setImage(*image);
        coverAsset.updateCoords();
        if (image->isEmpty()) {
            // Nothing could be decoded: the track has no cover to show (an imageless asset would be
            // drawn as the outline of its box).
            coverArtIsAvailable = false;
            if (effect) {
                effect->setImage(*image);
            }
            break;
        }
        coverArtIsAvailable = true;
        if (effect) {
            // The effect gets the image the asset holds, not the one the notification points to,
            // so both work from the same object.
            effect->setImage(*coverAsset.getImage());
        }
        holdStillWhilePaused();
        // When the actor is off, the image is kept but neither laid out nor faded in;
        // kShowCoverArtMsg does both later.
        if (getState() != kVisActOff) {
            if (effect) {
                effect->reshape(coverAsset);
            }
            fade(kFadeInOnNewCover);
        }
        break;
    }
    case kAudioPlayTrackChangedEvt:
        // With the flag false until the next image arrives, isVisible() is false, so pause, seek
        // and reshape notifications in between leave the emptied asset alone.
        clear();
        coverArtIsAvailable = false;
        fadeOutBeforeEndOfTrackStarted = false;
        break;
    case kAudioPlayStoppedEvt:
        clear();
        fadeOutBeforeEndOfTrackStarted = false;
        if (effect) {
            effect->handleAudioPlayStopped();
        }
        coverArtIsAvailable = false;
        break;
    case kAudioPlayPausedEvt:
        if (isVisible()) {
            fade(kFadeOnPause);
            if (effect) {
                effect->handleAudioPlayPaused();
            }
        }
        break;
    case kAudioPlayResumedEvt:
        // Looser than the pause case, which needs a visible cover: an effect created during a
        // pause was told to hold still even without a cover, and must hear that playback goes on.
        if (getState() != kVisActOff) {
            fade(kFadeOnResume);
            if (effect) {
                effect->handleAudioPlayResumed();
            }
        }
        break;
    case kAudioPlayReachedFadeOutTimeEvt:
        // If no cover is there when this event comes, the fade-out is not lost:
        // shortenFadeBeforeEndOfTrack() arranges it when the cover arrives or is shown.
        if (isVisible()) {
            fade(kFadeOutBeforeEndOfTrack);
        }
        break;
    case kTrackPlayPositionChangedEvt:
        if (isVisible()) {
            fade(kFadeOnPositionChange);
        }
        break;
    case kCanvasReshapeEvt:
        if (isVisible()) {
            coverAsset.updateCoords();
            if (effect) {
                effect->reshape(coverAsset);
            }
        }
        break;
    case kTrackInfoTextureChangedMsg:
        if (isVisible() && effect && effect->getType() != kKaleidoscopeEffect &&
            effect->getType() != kVertigoEffect) {
            effect->reshape(coverAsset);
        }
        break;
    case kLyricsTextureChangedMsg:
        if (isVisible()) {
            fade(kFadeOnLyricsChange);
        }
        break;
    case kShowCoverArtMsg:
        // Without a cover only the state changes, and the next image to arrive fades in by itself.
        // Vertigo takes no part in these fades and is cleared instead.
        if (coverArtIsAvailable) {
            if (getEffectType() == kVertigoEffect) {
                effect->clear();
            } else {
                if (effect) {
                    effect->reshape(coverAsset);
                }
                fade(kFadeInOnShow);
            }
        }
        setState(kVisActOn);
        break;
    case kNoShowCoverArtMsg:
        // The state stays on during the fade, because show() draws nothing once it is off;
        // coverDidFadeOutOnHide() switches it off at the end. With no cover, or with Vertigo,
        // there is no fade to wait for and the actor goes off at once.
        if (coverArtIsAvailable && getEffectType() != kVertigoEffect) {
            fade(kFadeOutOnHide);
        } else {
            setState(kVisActOff);
        }
        break;
    case kReflectCoverArtMsg:
    case kNoReflectCoverArtMsg:
    case kNurbsFillMsg:
    case kNurbsPolygonMsg:
        if (effect) {
            // The last message is the fallback of the chain, so a further key added to these
            // labels needs its own branch or it is sent as kNurbsPolygonMessage.
            const EffectMessage message = key == kReflectCoverArtMsg     ? kReflectionOnMessage
                                          : key == kNoReflectCoverArtMsg ? kReflectionOffMessage
                                          : key == kNurbsFillMsg         ? kNurbsFillMessage
                                                                         : kNurbsPolygonMessage;
            effect->handleMessage(message, nullptr);
        }
        break;
    case kImageHistogramCompletedMsg: {
        // The worker sends the histogram as an object of the notification's own; a pointer is never
        // read, since the image it would point to may be gone by now.
        VisualObject* histogram = notification.getObject();
        if (histogram != nullptr && getEffectType() == kPlasmaEffect) {
            effect->handleMessage(kHistogramMessage, histogram);
        }
        break;
    }
    case kCoverArtEffectMsg: {
        // Read once, so that the replacement and the fade-in below act on the same answer.
        const bool showing = showIsRunning();
        const std::string effectName = effectNameOf(notification);
        const CoverArtEffectType type = CoverArtEffect::getEffectTypeByName(effectName.c_str());
        // Choosing the effect already in use does not rebuild it, so its progress and the cover's
        // opacity carry on undisturbed.
        if (type == getEffectType()) {
            break;
        }
        replaceEffect(type, showing);
        if (showing && isVisible()) {
            if (effect) {
                effect->reshape(coverAsset);
            }
            fade(kFadeInOnEffectChange);
        }
        break;
    }
    default: {
        char keyName[VisualNotification::kKeyNameBufferSize];
        VisualNotification::convertNotificationKeyToString(key, keyName);
        VisualErrorHandling::writeLogFormat("Err: Unhandled Notification %s in file: %s (line: %d) [%s])",
                                            keyName, kSourcePath, __LINE__,
                                            "Vavavo::CoverArtActor::handleNotification");
        break;
    }
    }
}

// Runs from a given start over a fixed time, whatever the present opacity. fadeToValue() instead
// sets no start value and is governed by speed, which suits fades that interrupt others.
void CoverArtActor::fadeWithValues(double startValue, double stopValue, uint32_t durationInMS,
                                   AnimationComponentCallback diedCallback) {
    VisualAnimation animation(kAnimatedOpacity);
    animation.setStartValue(startValue, false);
    animation.setStopValue(stopValue);
    animation.setDurationInMilliseconds(durationInMS);
    if (diedCallback != nullptr) {
        // The callbacks are static and cast their user data back to CoverArtActor, so this must be
        // the pointer passed.
        animation.setAnimationDiedCallback(diedCallback, this);
    }
    coverAsset.addAnimation(animation);
}

void CoverArtActor::fadeToValue(double target, double speedPerMS, bool passOn,
                                AnimationComponentCallback diedCallback) {
    VisualAnimation animation(kAnimatedOpacity);
    animation.setStopValue(target);
    animation.setSpeed(speedPerMS);
    if (diedCallback != nullptr) {
        animation.setAnimationDiedCallback(diedCallback, this);
    }
    coverAsset.addAnimation(animation);
    // Passing on gives the effect the same target and speed, so what it fades itself keeps step
    // with the cover. Pause and resume do not pass on; the effect gets its own calls for those.
    if (passOn && effect && effect->getType() != kVertigoEffect) {
        effect->fadeTo(target, speedPerMS);
    }
}

void CoverArtActor::resizeTo(double target, double speedPerMS) {
    VisualAnimation animation(kAnimatedSize);
    animation.setStopValue(target);
    animation.setInterpolationType(kSinusoidalInterpolation);
    animation.setSpeed(speedPerMS);
    coverAsset.addAnimation(animation);
}

void CoverArtActor::coverDidFadeInBeforeEndOfTrack(VisualAnimationComponent*, void* userData) {
    auto* actor = static_cast<CoverArtActor*>(userData);
    uint32_t remaining = 0;
    // Unless the listener has moved back out of the zone (or paused) meanwhile.
    if (actor->isVisible() && !playbackIsPaused() && trackEndsWithinFadeOutLead(remaining)) {
        actor->fade(kFadeOutBeforeEndOfTrack);
    }
}

uint32_t CoverArtActor::shortenFadeBeforeEndOfTrack(uint32_t durationInMS,
                                                    AnimationComponentCallback& diedCallback) {
    uint32_t remaining = 0;
    diedCallback = nullptr;
    if (playbackIsPaused() || !trackEndsWithinFadeOutLead(remaining)) {
        return durationInMS;
    }
    // The end-of-track fade-out was due before the cover was there to take it: the cover comes in
    // over the first half of the time left and fades out by the end of the track.
    diedCallback = &CoverArtActor::coverDidFadeInBeforeEndOfTrack;
    return std::min(durationInMS, remaining / 2);
}

void CoverArtActor::coverDidFadeOutOnHide(VisualAnimationComponent*, void* userData) {
    auto* actor = static_cast<CoverArtActor*>(userData);
    actor->setState(kVisActOff);
    actor->coverAsset.setOpacityValue(0.0);
}

void CoverArtActor::fade(FadeMode mode) {
    const double opacity = coverAsset.getOpacityValue();
    switch (mode) {
    case kFadeOnResume: {
        const double target = getFullOpacity();
        fadeToValue(target,
                    VisualAnimation::computeSpeed(opacity, target,
                                                  CoverArtEffect::getFadeTimeInMS(kFadeInTimeOnResumeInMS)),
                    false, nullptr);
        break;
    }
    case kFadeOnPause:
        fadeToValue(kPausedOpacity,
                    VisualAnimation::computeSpeed(opacity, kPausedOpacity,
                                                  CoverArtEffect::getFadeTimeInMS(kFadeOutTimeOnPauseInMS)),
                    false, nullptr);
        break;
    case kFadeOutBeforeEndOfTrack: {
        fadeOutBeforeEndOfTrackStarted = true;
        const uint32_t remaining = remainingTimeOfTrackInMS();
        fadeToValue(0.0, VisualAnimation::computeSpeed(opacity, remaining), true, nullptr);
        if (getEffectType() == kCuboidEffect) {
            resizeTo(0.0, VisualAnimation::computeSpeed(coverAsset.getScaleFactor(), remaining));
        }
        break;
    }
    case kFadeOnPositionChange: {
        if (!fadeOutBeforeEndOfTrackStarted) {
            break;
        }
        const uint32_t remaining = remainingTimeOfTrackInMS();
        if (static_cast<int64_t>(VisualPreferences::getValue(kFadeOutTimeBeforeEndOfTrackInMS)) < remaining) {
            // Moved back out of the fade-out zone: as the cover looks there, also while paused.
            const double target = settledOpacity();
            const double speed = VisualAnimation::computeSpeed(
                opacity, target, CoverArtEffect::getFadeTimeInMS(kFadeInOutTimeOnShowInMS));
            fadeToValue(target, speed, true, nullptr);
            if (getEffectType() == kCuboidEffect) {
                // Back to the size the layout gave, which keeps the box inside the camera's depth.
                resizeTo(effect->getLaidOutScaleFactor(), speed);
            }
            fadeOutBeforeEndOfTrackStarted = false;
        } else {
            fadeToValue(0.0, VisualAnimation::computeSpeed(opacity, remaining), true, nullptr);
            if (getEffectType() == kCuboidEffect) {
                resizeTo(0.0, VisualAnimation::computeSpeed(coverAsset.getScaleFactor(), remaining));
            }
        }
        break;
    }
    case kFadeOnLyricsChange: {
        // A layout change while paused keeps the cover dimmed.
        const double target = settledOpacity();
        fadeToValue(target,
                    VisualAnimation::computeSpeed(opacity, target,
                                                  CoverArtEffect::getFadeTimeInMS(kFadeInTimeOnPlayInMS)),
                    true, nullptr);
        break;
    }
    case kFadeInOnEffectChange:
    case kFadeInOnNewCover: {
        const double target = settledOpacity();
        AnimationComponentCallback diedCallback = nullptr;
        const uint32_t duration =
            shortenFadeBeforeEndOfTrack(CoverArtEffect::getFadeTimeInMS(kFadeInTimeOnPlayInMS), diedCallback);
        fadeWithValues(0.0, target, duration, diedCallback);
        if (effect && effect->getType() != kVertigoEffect) {
            effect->fadeIn(0.0, target, duration);
        }
        break;
    }
    case kFadeOutOnHide:
        fadeToValue(
            0.0,
            VisualAnimation::computeSpeed(opacity, CoverArtEffect::getFadeTimeInMS(kFadeInOutTimeOnShowInMS)),
            true, &CoverArtActor::coverDidFadeOutOnHide);
        break;
    case kFadeInOnShow: {
        const double target = settledOpacity();
        AnimationComponentCallback diedCallback = nullptr;
        const uint32_t duration = shortenFadeBeforeEndOfTrack(
            CoverArtEffect::getFadeTimeInMS(kFadeInOutTimeOnShowInMS), diedCallback);
        fadeToValue(target, VisualAnimation::computeSpeed(opacity, target, duration), true, diedCallback);
        break;
    }
    default:
        VisualErrorHandling::writeLogFormat("unhandled FadeMode %d in file: %s (line: %d) [%s])",
                                            static_cast<int>(mode), kSourcePath, __LINE__,
                                            "Vavavo::CoverArtActor::fade");
        break;
    }
}

} // namespace Vavavo
