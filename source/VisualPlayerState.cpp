/*
 * Holds the playback state in a singleton made on first use and decides when the fade-out at the
 * end of a track is due. fadeOutEventSent makes that event fire once; a start of playback or a
 * move back out of the fade-out zone arms it again. Track times come from VisualAudioLab, the lead
 * time from the preferences.
 */
#include "VisualPlayerState.h"

#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualAudioLab.h"
#include "VisualPreferences.h"

#include <new>

namespace Vavavo {

namespace {
constexpr int kPositionLock = 14;
VisualPlayerState* theVisualPlayerState = nullptr;
} // namespace

VisualPlayerState* VisualPlayerState::getInstance() {
    if (theVisualPlayerState == nullptr) {
        theVisualPlayerState = new (std::nothrow) VisualPlayerState;
        if (theVisualPlayerState == nullptr) {
            VisualErrorHandling::writeLog("ERR: init theVisualPlayerState failed");
        }
    }
    return theVisualPlayerState;
}

void VisualPlayerState::dispose() {
    delete theVisualPlayerState;
    theVisualPlayerState = nullptr;
}

void VisualPlayerState::setAudioPlayState(AudioPlayState state) {
    audioPlayState = state;
    if (state == kAudioPlayStarted) {
        fadeOutEventSent = false;
    }
}

uint32_t VisualPlayerState::getTrackPlayPositionInMS() const {
    VisualThreadingManager::lock(kPositionLock);
    const uint32_t position = trackPlayPositionInMS;
    VisualThreadingManager::unlock(kPositionLock);
    return position;
}

void VisualPlayerState::setTrackPlayPositionInMS(uint32_t milliseconds) {
    // The lock covers only the store; the audio lab and the preferences are asked after it is
    // released.
    VisualThreadingManager::lock(kPositionLock);
    trackPlayPositionInMS = milliseconds;
    VisualThreadingManager::unlock(kPositionLock);
    if (fadeOutEventSent && remainingAudioTimeIsKnown() &&
        getRemainingAudioTime() >
            static_cast<uint32_t>(VisualPreferences::getValue(kFadeOutTimeBeforeEndOfTrackInMS))) {
        fadeOutEventSent = false;
    }
}

bool VisualPlayerState::remainingAudioTimeIsKnown() const {
    VisualAudioLab* lab = VisualAudioLab::getInstance();
    return lab != nullptr && lab->totalTimeOfTrackIsKnown();
}

uint32_t VisualPlayerState::getRemainingAudioTime() const {
    VisualAudioLab* lab = VisualAudioLab::getInstance();
    // 0 also stands for a missing audio lab, so callers check remainingAudioTimeIsKnown first.
    return lab != nullptr ? lab->getRemainingTimeOfCurrentTrack() : 0;
}

bool VisualPlayerState::fadeOutEventShouldBeSent() {
    if (fadeOutEventSent || !remainingAudioTimeIsKnown()) {
        return false;
    }
    const int32_t leadTime = VisualPreferences::getValue(kFadeOutTimeBeforeEndOfTrackInMS);
    // With a lead time of 5000, 4999 ms left fires the event and 5000 does not. The comparison is
    // made in 64 bits, so a negative lead time stays negative and never fires.
    if (static_cast<int64_t>(getRemainingAudioTime()) < leadTime) {
        fadeOutEventSent = true;
        return true;
    }
    return false;
}

uint32_t VisualPlayerState::getElapsedAudioPlayStartTime() const {
    return VisualTiming::getMillisecondsSinceReset("trackPlayStart");
}

} // namespace Vavavo
