#pragma once

#include "follow/FollowedState.h"

namespace DararizudHost {

/// Where the state of a followed media player comes from (the session bus, or a test's script).
class FollowSource {
public:
    virtual ~FollowSource() = default;
    /// The latest state, when it changed since the last call; never waits.
    virtual bool take(FollowedState& state) = 0;

    /// What the listener asks the followed player to do from the show's window.
    enum class Control { PlayPause, SeekBack, SeekForward, Next, Previous };
    /// Asks the followed player; never waits. What the player refuses (CanPause, CanSeek,
    /// CanGoNext, CanGoPrevious or CanControl false) comes back as one problem line of the next
    /// state. Sources that cannot ask ignore it.
    virtual void control(Control) {}
};

} // namespace DararizudHost
