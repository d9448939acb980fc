/*
 * Holds the current track's total time in an object created on first use and works out the
 * remaining time from the player's position on request.
 */
#include "VisualAudioLab.h"

#include "Tools/VisualErrorHandling.h"
#include "VisualPlayerState.h"

#include <new>

namespace Vavavo {

namespace {
VisualAudioLab* theVisualAudioLab = nullptr;
}

VisualAudioLab* VisualAudioLab::getInstance() {
    // A failed creation is tried again on the next call; after dispose, a new object starts with
    // an unknown total.
    if (theVisualAudioLab == nullptr) {
        theVisualAudioLab = new (std::nothrow) VisualAudioLab;
        if (theVisualAudioLab == nullptr) {
            VisualErrorHandling::writeLog("ERR init VisualAudioLab failed");
        }
    }
    return theVisualAudioLab;
}

void VisualAudioLab::dispose() {
    delete theVisualAudioLab;
    theVisualAudioLab = nullptr;
}

uint32_t VisualAudioLab::getRemainingTimeOfCurrentTrack() const {
    if (totalTimeInMS == 0) {
        return 0;
    }
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    const uint32_t position = playerState ? playerState->getTrackPlayPositionInMS() : 0;
    // The comparison keeps the unsigned subtraction from wrapping: 180000 with position 180500
    // gives 0, with position 60000 it gives 120000.
    return totalTimeInMS >= position ? totalTimeInMS - position : 0;
}

} // namespace Vavavo
