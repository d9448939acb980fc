#pragma once

#include "follow/FollowedState.h"

namespace DararizudHost {

/// Where the state of a followed media player comes from (the session bus, or a test's script).
class FollowSource {
public:
    virtual ~FollowSource() = default;
    /// The latest state, when it changed since the last call; never waits.
    virtual bool take(FollowedState& state) = 0;
};

} // namespace DararizudHost
