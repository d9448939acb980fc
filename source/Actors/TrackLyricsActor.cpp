/*
 * Steers the lyrics action by notifications: a styled string brings the text, play events fade it,
 * and layout events reshape it. Drawing needs both lyrics that are set and a state other than off;
 * text may arrive while the actor is off and is then kept. When the room taken by the lyrics
 * changes on arrival, removal or canvas reshape, the height goes into the shared store before
 * kLyricsTextureChangedMsg is posted, so that an observer reading it finds the new value. A flag
 * remembers the fade-out before the end of a track, so that a later jump can undo or retime it.
 */
#include "Actors/TrackLyricsActor.h"

#include "Actions/TrackLyrics.h"
#include "Tools/VisualErrorHandling.h"
#include "VisualNotification.h"
#include "VisualPlayerState.h"
#include "VisualPreferences.h"
#include "VisualSharedStore.h"
#include "VisualStyledString.h"

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\Actors\\TrackLyricsActor";

/// Dimmed strength of the text while playback is paused.
constexpr float kPausedStrength = 0.15f;

/// A duration preference in milliseconds; nothing below 0.
uint32_t durationOf(PreferenceKeyInt key) {
    // Without the lower bound a negative preference would turn into a huge unsigned time: -1 would
    // become 4294967295 ms, almost 50 days.
    const int32_t value = VisualPreferences::getValue(key);
    return value > 0 ? static_cast<uint32_t>(value) : 0;
}

// Without a player state playback counts as not paused, and lyrics settle at full strength.
bool playbackIsPaused() {
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    return playerState != nullptr && playerState->getAudioPlayState() == kAudioPlayPaused;
}

/// The strength lyrics settle at: dimmed while paused, else full.
double settledStrength() {
    return playbackIsPaused() ? kPausedStrength : 1.0;
}

// Every key here has a case in handleNotification(); a new one needs both, or it is merely logged
// there.
constexpr VisualNotificationKey kObservedKeys[] = {kGetTrackLyricsStringStyleMsg,
                                                   kTrackLyricsStringMsg,
                                                   kAudioPlayTrackChangedEvt,
                                                   kAudioPlayStoppedEvt,
                                                   kAudioPlayPausedEvt,
                                                   kAudioPlayResumedEvt,
                                                   kAudioPlayReachedFadeOutTimeEvt,
                                                   kTrackPlayPositionChangedEvt,
                                                   kCanvasReshapeEvt,
                                                   kTrackInfoTextureChangedMsg,
                                                   kShowLyricsMsg,
                                                   kNoShowLyricsMsg,
                                                   kChangeColorOfLyricsStringMsg,
                                                   kChangeLyricsAlignmentMsg,
                                                   kChangeTypographyOfLyricsStringMsg};

} // namespace

TrackLyricsActor::TrackLyricsActor() : action(std::make_unique<TrackLyrics>()) {
    setName("TRACKLYRICS");
    // The state says only whether lyrics may be drawn; the text itself comes later with
    // kTrackLyricsStringMsg.
    setState(VisualPreferences::getValue(kHideLyricsPref) ? kVisActOff : kVisActOn);
}

TrackLyricsActor::~TrackLyricsActor() {
    // Clears the action while the actor is still whole; the members are destroyed only after this
    // body.
    action->clear();
}

void TrackLyricsActor::init() {
    for (VisualNotificationKey key : kObservedKeys) {
        VisualNotification::registerObserver(this, key);
    }
}

void TrackLyricsActor::show(const VisualPlayerState& playerState) {
    if (lyricsSet && getState() != kVisActOff) {
        action->show(playerState.getTrackPlayPositionInMS(), playerState.getRemainingAudioTime());
    }
}

// Reads the height the action has at this moment, so it must be called after the text was set or
// the layout redone. Where lyrics are removed by a track change, a stop or hiding, 0 is stored
// directly.
void TrackLyricsActor::publishHeight() const {
    VisualSharedStore::setValue(kLyricsTextureHeight, action->getHeightInPixels());
}

// Runs at the end of the hiding fade, with the actor as userData. Since lyricsSet becomes false, a
// later kShowLyricsMsg merely switches the state on; text appears again once a new
// kTrackLyricsStringMsg brings it.
void TrackLyricsActor::hideCallback(VisualAnimationComponent*, void* userData) {
    auto* actor = static_cast<TrackLyricsActor*>(userData);
    actor->setState(kVisActOff);
    actor->action->clear();
    actor->lyricsSet = false;
    VisualSharedStore::setValue(kLyricsTextureHeight, 0);
    VisualNotification::postKey(kLyricsTextureChangedMsg);
}

void TrackLyricsActor::handleNotification(VisualNotification& notification) {
    // Taken once before the switch, so the cases judge by the state in which the notification
    // found the actor.
    const bool visible = lyricsSet && getState() != kVisActOff;
    const VisualNotificationKey key = notification.getKey();
    switch (key) {
    case kGetTrackLyricsStringStyleMsg:
        // The answer travels back in the notification itself, where the sender can pick it up.
        notification.setObject(TrackLyrics::getTrackLyricsStringStyle());
        break;
    case kTrackLyricsStringMsg: {
        // Anything but a styled string counts as no lyrics.
        const auto* text = dynamic_cast<const VisualStyledString*>(notification.getObject());
        if (text != nullptr && !text->isBlank()) {
            action->setStyledString(text);
            lyricsSet = true;
            // Lyrics read while paused (the show was shown again) come up dimmed.
            action->fade(durationOf(kFadeInTimeOnPlayInMS), settledStrength(), nullptr, nullptr);
        } else {
            action->setStyledString(nullptr);
            action->clear();
            lyricsSet = false;
        }
        // Serves both branches and has to follow them, since each changes what the action holds.
        publishHeight();
        VisualNotification::postKey(kLyricsTextureChangedMsg);
        break;
    }
    case kAudioPlayTrackChangedEvt:
        action->setStyledString(nullptr);
        action->clear();
        fadingOutBeforeEndOfTrack = false;
        // Text and flag are reset in any case, but observers are told only if there were lyrics
        // whose room is now free.
        if (lyricsSet) {
            // The old track's lyrics take no room from now on, not only once the new ones are read.
            lyricsSet = false;
            VisualSharedStore::setValue(kLyricsTextureHeight, 0);
            VisualNotification::postKey(kLyricsTextureChangedMsg);
        }
        break;
    case kAudioPlayStoppedEvt:
        action->clear();
        fadingOutBeforeEndOfTrack = false;
        // As on a track change, the height becomes 0 before the message goes out, and nothing is
        // posted when no lyrics were set.
        if (lyricsSet) {
            lyricsSet = false;
            VisualSharedStore::setValue(kLyricsTextureHeight, 0);
            VisualNotification::postKey(kLyricsTextureChangedMsg);
        }
        break;
    case kAudioPlayPausedEvt:
        if (visible) {
            action->fade(durationOf(kFadeOutTimeOnPauseInMS), kPausedStrength, nullptr, nullptr);
        }
        break;
    case kAudioPlayResumedEvt:
        if (visible) {
            // Goes to full strength without asking for the play state, since resuming ends the
            // pause.
            action->fade(durationOf(kFadeInTimeOnResumeInMS), 1.0, nullptr, nullptr);
        }
        break;
    case kAudioPlayReachedFadeOutTimeEvt:
        if (visible) {
            // Lets later position changes correct this fade, whose time is what remains of the
            // track now.
            fadingOutBeforeEndOfTrack = true;
            action->fade(VisualPlayerState::getInstance()->getRemainingAudioTime(), 0.0, nullptr, nullptr);
        }
        break;
    case kTrackPlayPositionChangedEvt: {
        // Jumps matter only after the fade-out has begun; before that the lyrics keep their
        // strength.
        if (!visible || !fadingOutBeforeEndOfTrack) {
            break;
        }
        const uint32_t remaining = VisualPlayerState::getInstance()->getRemainingAudioTime();
        // With a preference of 5000 ms, 12000 ms left brings the lyrics back and 3000 ms left
        // fades them out over 3000 ms. The signed 64-bit comparison keeps a negative preference
        // from counting as a huge one.
        if (static_cast<int64_t>(remaining) > VisualPreferences::getValue(kFadeOutTimeBeforeEndOfTrackInMS)) {
            // Moved back out of the last seconds: the lyrics come back with the cover.
            fadingOutBeforeEndOfTrack = false;
            action->fade(durationOf(kFadeInOutTimeOnShowInMS), settledStrength(), nullptr, nullptr);
        } else if (!playbackIsPaused()) {
            // Still in them: fade out over what remains now.
            action->fade(remaining, 0.0, nullptr, nullptr);
        }
        break;
    }
    case kCanvasReshapeEvt:
        if (visible) {
            // The layout comes first, because the height published next depends on it.
            action->reshape();
            publishHeight();
            VisualNotification::postKey(kLyricsTextureChangedMsg);
        }
        break;
    case kTrackInfoTextureChangedMsg:
        if (visible) {
            action->reshape();
        }
        break;
    case kShowLyricsMsg:
        // Layout changes that arrived while the actor was off were skipped, so the text is laid
        // out again before it fades in.
        if (lyricsSet) {
            action->reshape();
            publishHeight();
            action->fade(durationOf(kFadeInOutTimeOnShowInMS), settledStrength(), nullptr, nullptr);
            VisualNotification::postKey(kLyricsTextureChangedMsg);
        }
        // Also without lyrics, so that a text arriving later is drawn.
        setState(kVisActOn);
        break;
    case kNoShowLyricsMsg:
        if (lyricsSet) {
            // The state stays on during the fade, so that show() keeps drawing; hideCallback()
            // then switches it off, drops the lyrics and posts the message below a second time.
            action->fade(durationOf(kFadeInOutTimeOnShowInMS), 0.0, &TrackLyricsActor::hideCallback, this);
        } else {
            setState(kVisActOff);
        }
        VisualNotification::postKey(kLyricsTextureChangedMsg);
        break;
    case kChangeColorOfLyricsStringMsg:
        // A new colour is taken up by laying out again; unlike the cases below, this one posts no
        // message.
        if (visible) {
            action->reshape();
        }
        break;
    case kChangeLyricsAlignmentMsg:
    case kChangeTypographyOfLyricsStringMsg:
        if (visible) {
            action->reshape();
            VisualNotification::postKey(kLyricsTextureChangedMsg);
        }
        break;
    // Reached by a key that was registered without getting a case above.
    default: {
        char keyName[VisualNotification::kKeyNameBufferSize];
        VisualNotification::convertNotificationKeyToString(key, keyName);
        VisualErrorHandling::writeLogFormat("Err: Unhandled Notification %s in file: %s (line: %d) [%s])",
                                            keyName, kSourcePath, 265,
                                            "Vavavo::TrackLyricsActor::handleNotification");
        break;
    }
    }
}

} // namespace Vavavo
