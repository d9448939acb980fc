// Windows: no session bus, so there is no player to follow.
#include "follow/MprisFollower.h"

#include <chrono>

namespace DararizudHost {

struct MprisFollower::Native {};

// runFollow asks this before it makes a follower, and ends with status 2 on false.
bool MprisFollower::isAvailable() {
    return false;
}

// Counts from an arbitrary start, so only differences between two values mean anything.
int64_t MprisFollower::steadyNowMS() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

MprisFollower::MprisFollower(Settings settingsIn) : settings(std::move(settingsIn)) {}

MprisFollower::~MprisFollower() = default;

bool MprisFollower::start(std::string& error) {
    error = "follow needs D-Bus (Linux)";
    return false;
}

void MprisFollower::stop() {}

// Never has a state to hand over and leaves the argument untouched.
bool MprisFollower::take(FollowedState&) {
    return false;
}

void MprisFollower::control(Control) {}

} // namespace DararizudHost
