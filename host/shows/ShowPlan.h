#pragma once

#include "media/MediaTrack.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DararizudHost {

/// What a listener does during a show, at a moment of a track's play time.
struct ShowStep {
    enum class Action {
        Pause, // stops for value milliseconds of the host's time, then plays on
        Seek,  // jumps to the position value
        Next   // changes to the next track before this one has ended
    };
    size_t track = 0;
    uint32_t atInMS = 0;
    Action action = Action::Pause;
    uint32_t value = 0;
};

/// The tracks a show plays one after the other, and the steps taken on the way, in the order of
/// the tracks and, within a track, of their times.
struct ShowPlan {
    std::vector<MediaTrack> tracks;
    std::vector<ShowStep> steps;
};

} // namespace DararizudHost
