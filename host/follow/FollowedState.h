#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DararizudHost {

/// What the followed media player shows on the session bus, as plain values: the host turns changes
/// of it into the messages a media player sends. Fields the player left out or gave in the wrong
/// type are empty (the reason is among problems).
struct FollowedState {
    enum class Status { Stopped, Playing, Paused };

    std::string busName;  // "" while no player is followed
    std::string identity; // the player's Identity, else its bus name

    Status status = Status::Stopped;
    std::string trackId; // mpris:trackid
    std::string title;
    std::string artist; // xesam:artist joined with ", "
    std::string album;
    std::string url;    // xesam:url
    std::string artUrl; // mpris:artUrl
    std::string lyrics; // xesam:asText
    int64_t lengthInUs = 0;

    /// The play position as last read or announced, and when (the host's steady clock, in ms).
    int64_t positionInUs = 0;
    int64_t positionReadAtMS = 0;
    /// Counts the player's jumps of the position (Seeked); a change means a seek.
    uint64_t seekSerial = 0;

    /// Lines about what the player published wrongly since the last state was taken.
    std::vector<std::string> problems;

    /// The player's position now, running on from the last reading while it plays.
    int64_t positionAt(int64_t nowMS) const {
        const int64_t elapsed =
            status == Status::Playing && nowMS > positionReadAtMS ? nowMS - positionReadAtMS : 0;
        return positionInUs + elapsed * 1000;
    }
};

} // namespace DararizudHost
