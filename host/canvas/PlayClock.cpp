/*
 * Derives the play position from an anchor, a position paired with the host time it held at, so
 * nothing needs to tick.
 */
#include "canvas/PlayClock.h"

#include <algorithm>

namespace DararizudHost {

void PlayClock::startAt(int64_t positionInMS, int64_t now) {
    anchorPosition = positionInMS;
    anchorTime = now;
    running = true;
}

void PlayClock::resume(int64_t now) {
    if (!running) {
        startAt(position(now), now);
    }
}

void PlayClock::stop(int64_t now) {
    // Must be read while running is still true: started at 1000 and stopped at 4000, it freezes
    // 3000.
    anchorPosition = position(now);
    anchorTime = now;
    running = false;
}

void PlayClock::setPosition(uint32_t positionInMS, int64_t now) {
    anchorPosition = positionInMS;
    anchorTime = now;
}

uint32_t PlayClock::position(int64_t now) const {
    const int64_t value = running ? anchorPosition + std::max<int64_t>(0, now - anchorTime) : anchorPosition;
    return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, UINT32_MAX));
}

} // namespace DararizudHost
