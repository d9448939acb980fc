/*
 * Turns notifications about playback, settings and layout into the title's image, its fades and
 * its published height. An arriving image sets textureSet, and from then on the play events and
 * settings choose which fade runs; a track change or stop clears it again. The image and the actor
 * state are held apart, so a hidden title keeps its image and can return without a new one.
 * Whenever kTrackInfoTextureChangedMsg is posted, the height in the shared store has been set
 * before it, so its receivers read the new value.
 */
#include "Actors/TrackTitleActor.h"

#include "Actions/TrackTitle.h"
#include "Tools/Timing/VisualAnimationComponent.h"
#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualString.h"
#include "VisualImage.h"
#include "VisualMainAction.h"
#include "VisualNotification.h"
#include "VisualPlayerState.h"
#include "VisualPreferences.h"
#include "VisualSharedStore.h"

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\Actors\\TrackTitleActor";
constexpr const char* kFunctionName = "Vavavo::TrackTitleActor::handleNotification";

/// The fade time of showing and hiding in milliseconds; 0 and less count as 1.
double showFadeTime() {
    const int32_t value = VisualPreferences::getValue(kFadeInOutTimeOnShowInMS);
    return value > 1 ? static_cast<double>(value) : 1.0;
}

bool playbackIsPaused() {
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    return playerState != nullptr && playerState->getAudioPlayState() == kAudioPlayPaused;
}

/// Whether the play position lies before the end-of-track fade-out zone.
bool beforeTheFadeOutZone() {
    // The border itself counts as inside the zone: with a setting of 5000, 5001 ms remaining gives
    // true and 5000 gives false. Without a player state the answer is false too.
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    return playerState != nullptr && static_cast<int64_t>(playerState->getRemainingAudioTime()) >
                                         VisualPreferences::getValue(kFadeOutTimeBeforeEndOfTrackInMS);
}

// Each of these keys has its own case in handleNotification. A key added here without one would
// end in the default branch, which only writes a log line.
constexpr VisualNotificationKey kObservedKeys[] = {kGetTrackInfoStringStyleMsg,
                                                   kTrackInfoImageMsg,
                                                   kAudioPlayTrackChangedEvt,
                                                   kAudioPlayStoppedEvt,
                                                   kAudioPlayPausedEvt,
                                                   kAudioPlayResumedEvt,
                                                   kAudioPlayReachedFadeOutTimeEvt,
                                                   kTrackPlayPositionChangedEvt,
                                                   kCanvasReshapeEvt,
                                                   kShowTrackInfoMsg,
                                                   kNoShowTrackInfoMsg,
                                                   kChangeColorOfTrackInfoStringMsg,
                                                   kChangeTypographyOfTrackInfoStringMsg,
                                                   kLyricsTextureChangedMsg};

/// Artist and name of the current track joined by " : ", or the one of them that is not empty.
VisualString composeTrackInfoText() {
    const VisualString name = VisualSharedStore::getNameOfCurrentTrack();
    const VisualString artist = VisualSharedStore::getArtistOfCurrentTrack();
    if (artist.getLength() == 0) {
        return name;
    }
    if (name.getLength() == 0) {
        return artist;
    }
    return *artist.append(" : ")->append(name);
}

} // namespace

TrackTitleActor::TrackTitleActor() : action(std::make_unique<TrackTitle>()) {
    setName("TRACKTITLE");
    setState(VisualPreferences::getValue(kHideTrackInfoPref) ? kVisActOff : kVisActOn);
}

TrackTitleActor::~TrackTitleActor() = default;

void TrackTitleActor::init() {
    for (VisualNotificationKey key : kObservedKeys) {
        VisualNotification::registerObserver(this, key);
    }
}

void TrackTitleActor::show(const VisualPlayerState&) {
    if (textureSet && getState() != kVisActOff) {
        action->show();
    }
}

double TrackTitleActor::getOpacityValue() const {
    return action->getOpacityValue();
}

void TrackTitleActor::publishHeight() const {
    VisualSharedStore::setValue(kTrackInfoTextureHeight, action->getTrackInfoTextureHeightInPixels());
}

// The actor was handed to fadeTo as userData, so it must still exist when the fade ends.
// textureSet stays true, which lets showTitle bring the same image back, starting from opacity 0.
void TrackTitleActor::hideCallback(VisualAnimationComponent*, void* userData) {
    auto* actor = static_cast<TrackTitleActor*>(userData);
    actor->setState(kVisActOff);
    actor->action->setOpacityValue(0.0);
}

void TrackTitleActor::fadeInOverShowTime() {
    if (playbackIsPaused()) {
        // A paused show keeps pulsing, whatever brought the title back.
        action->fade(kPulsate);
        return;
    }
    // The second argument of fadeTo is a speed in opacity per millisecond. From opacity 0.25 with
    // 500 ms it is 0.75 / 500 = 0.0015, so the way to 1 takes the full show time wherever it
    // starts.
    const double opacity = action->getOpacityValue();
    action->fadeTo(1.0, (1.0 - opacity) / showFadeTime(), nullptr, nullptr);
}

void TrackTitleActor::showTitle() {
    if (textureSet) {
        // Runs before publishHeight so that the height stored is the one after the new layout.
        action->reshape();
        fadeInOverShowTime();
        publishHeight();
        VisualNotification::postKey(kTrackInfoTextureChangedMsg);
    }
    // The actor is switched on even without an image, so the next kTrackInfoImageMsg gets past its
    // off check and fades the title in.
    setState(kVisActOn);
}

void TrackTitleActor::handleNotification(VisualNotification& notification) {
    const bool visible = textureSet && getState() != kVisActOff;
    const VisualNotificationKey key = notification.getKey();
    switch (key) {
    case kGetTrackInfoStringStyleMsg:
        notification.setObject(TrackTitle::getTrackInfoStringStyle());
        break;
    case kTrackInfoImageMsg: {
        // A missing object or one of another type gives null, and the title so far stays as it is.
        const auto* image = dynamic_cast<const VisualImage*>(notification.getObject());
        if (image == nullptr) {
            break;
        }
        action->setTrackInfoImage(*image);
        textureSet = true;
        // While off, the image is kept but neither laid out nor announced; a later
        // kShowTrackInfoMsg does that through showTitle.
        if (getState() == kVisActOff) {
            break;
        }
        action->reshape();
        publishHeight();
        VisualNotification::postKey(kTrackInfoTextureChangedMsg);
        // A new image of the same title (the canvas changed) while paused goes on pulsing.
        action->fade(playbackIsPaused() ? kPulsate : kFadeInFromZero);
        break;
    }
    case kAudioPlayTrackChangedEvt:
    case kAudioPlayStoppedEvt:
        // The actor state is left alone here: a title that is on stays on and shows the next
        // track's image as soon as it arrives.
        textureSet = false;
        fadingOutBeforeEndOfTrack = false;
        action->clear();
        VisualSharedStore::setValue(kTrackInfoTextureHeight, 0);
        VisualNotification::postKey(kTrackInfoTextureChangedMsg);
        break;
    case kAudioPlayPausedEvt:
        if (visible) {
            action->fade(kPulsate);
        }
        break;
    case kAudioPlayResumedEvt:
        if (visible) {
            action->fade(kFadeInFromCurrentOpacity);
        }
        break;
    case kAudioPlayReachedFadeOutTimeEvt:
        if (visible) {
            // Remembered so that later position changes know there is a fade to correct; without
            // it they are ignored.
            fadingOutBeforeEndOfTrack = true;
            action->fade(kFadeOutUntilEndOfTrack);
        }
        break;
    case kTrackPlayPositionChangedEvt:
        if (!visible || !fadingOutBeforeEndOfTrack) {
            break;
        }
        // With a zone of 5000 ms, a jump to 8000 ms remaining ends the fade-out and brings the
        // title back; a jump to 3000 ms starts the fade-out afresh, or changes nothing while
        // paused.
        if (beforeTheFadeOutZone()) {
            // Moved back out of the last seconds: the title comes back with the cover.
            fadingOutBeforeEndOfTrack = false;
            fadeInOverShowTime();
        } else if (!playbackIsPaused()) {
            // Still in them: fade out over what remains now.
            action->fade(kFadeOutUntilEndOfTrack);
        }
        break;
    case kCanvasReshapeEvt:
        // The text is rendered anew for the new canvas and arrives as a new image.
        VisualMainAction::postTrackInfoOfCurrentAudioData();
        if (VisualPreferences::getValue(kHideTrackInfoPref)) {
            // A title the settings hide stays hidden, also one whose hiding fade is still running.
            action->removeAnimations(kAnimatedOpacity);
            // Same end state as hideCallback, reached at once instead of through the fade.
            action->setOpacityValue(0.0);
            setState(kVisActOff);
            break;
        }
        if (getState() != kVisActOff) {
            showTitle();
        }
        break;
    case kShowTrackInfoMsg:
        showTitle();
        break;
    case kNoShowTrackInfoMsg:
        if (textureSet) {
            // The height goes to 0 at once, while the title is still fading, so the receivers of
            // the message need not wait for the end of the fade. The actor stays on until
            // hideCallback, since show draws nothing once it is off.
            VisualSharedStore::setValue(kTrackInfoTextureHeight, 0);
            const double opacity = action->getOpacityValue();
            action->fadeTo(0.0, opacity / showFadeTime(), &TrackTitleActor::hideCallback, this);
            VisualNotification::postKey(kTrackInfoTextureChangedMsg);
        } else {
            setState(kVisActOff);
        }
        break;
    case kChangeColorOfTrackInfoStringMsg:
        if (textureSet) {
            action->reshape();
        }
        break;
    case kChangeTypographyOfTrackInfoStringMsg:
        if (textureSet) {
            const VisualString text = composeTrackInfoText();
            // An empty text skips the rendering and does not count as a failure. After a failure a
            // log line is written and the layout goes on.
            if (text.getLength() > 0 && !action->createTrackInfoTexture(text)) {
                VisualErrorHandling::writeLogFormat(
                    "Err: Unable to create track info texture in file: %s (line: %d) [%s])", kSourcePath, 262,
                    kFunctionName);
            }
            action->reshape();
            // While the actor is off its height must not be published, as this would claim room
            // for a title that is not drawn.
            if (getState() != kVisActOff) {
                publishHeight();
                VisualNotification::postKey(kTrackInfoTextureChangedMsg);
            }
        }
        break;
    case kLyricsTextureChangedMsg:
        if (textureSet) {
            action->reshape();
            if (getState() != kVisActOff) {
                publishHeight();
            }
        }
        break;
    default: {
        char keyName[VisualNotification::kKeyNameBufferSize];
        VisualNotification::convertNotificationKeyToString(key, keyName);
        VisualErrorHandling::writeLogFormat("Err: Unhandled Notification %s in file: %s (line: %d) [%s])",
                                            keyName, kSourcePath, 286, kFunctionName);
        break;
    }
    }
}

} // namespace Vavavo
